/*
 * Detects AVX and AVX2 once per process and clears the upper halves of the vector registers when
 * AVX is usable. On processors other than x86 the queries give false and clearing does nothing.
 */
#include "orb/VectorState.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define ORB_VECTOR_STATE_X86 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#endif

namespace orb {

namespace {

#ifdef ORB_VECTOR_STATE_X86
struct CpuFeatures {
	bool avx = false;
	bool avx2 = false;
};

CpuFeatures readCpuFeatures()
{
	CpuFeatures features;
#if defined(_MSC_VER) && !defined(__clang__)
	int info[4];
	__cpuid(info, 1);
	// AVX, and the system saving the wide registers.
	features.avx = (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0 && (_xgetbv(0) & 6) == 6;
	if (features.avx) {
		__cpuidex(info, 7, 0);
		features.avx2 = (info[1] & (1 << 5)) != 0;
	}
#else
	// These also check that the system saves the wide registers.
	features.avx = __builtin_cpu_supports("avx") != 0;
	features.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
	return features;
}

const CpuFeatures &cpuFeatures()
{
	// A local static is initialized once, even when threads race to the first call.
	static const CpuFeatures features = readCpuFeatures();
	return features;
}

#if defined(__GNUC__) || defined(__clang__)
__attribute__((target("avx")))
#endif
void zeroUpper()
{
	_mm256_zeroupper();
}
#endif

} // namespace

bool cpuHasAvx()
{
#ifdef ORB_VECTOR_STATE_X86
	return cpuFeatures().avx;
#else
	return false;
#endif
}

bool cpuHasAvx2()
{
#ifdef ORB_VECTOR_STATE_X86
	return cpuFeatures().avx2;
#else
	return false;
#endif
}

void clearUpperVectorState()
{
#ifdef ORB_VECTOR_STATE_X86
	if (cpuFeatures().avx) {
		// This instruction is itself AVX and would fault on a processor without it, hence the
		// check.
		zeroUpper();
	}
#endif
}

} // namespace orb
