#include "orb/VectorState.h"

#include <gtest/gtest.h>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <cpuid.h>

namespace {

constexpr unsigned long long upperHalvesInUse = 1ull << 2;

// Whether XGETBV can read which register states are in use.
bool canReadStateInUse()
{
	unsigned a = 0, b = 0, c = 0, d = 0;
	return __get_cpuid_count(0xd, 1, &a, &b, &c, &d) && (a & (1u << 2)) != 0;
}

unsigned long long stateInUse()
{
	unsigned lo = 0, hi = 0;
	asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
	return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// Writes ones into the upper half of ymm0, as AVX code that returns without
// clearing does, and reads the state in use right after. Not compiled as an
// AVX function: the compiler would clear the halves on its way out.
unsigned long long dirtyUpperHalves()
{
	unsigned lo = 0, hi = 0;
	asm volatile("vpcmpeqd %%xmm0, %%xmm0, %%xmm0\n\t"
		     "vinsertf128 $1, %%xmm0, %%ymm0, %%ymm0\n\t"
		     "xgetbv"
		     : "=a"(lo), "=d"(hi)
		     : "c"(1)
		     : "xmm0");
	return (static_cast<unsigned long long>(hi) << 32) | lo;
}

} // namespace

TEST(VectorState, ClearsTheUpperHalvesThatAvxCodeLeft)
{
	if (!orb::cpuHasAvx() || !canReadStateInUse()) {
		GTEST_SKIP() << "this processor has no AVX, or cannot tell which register state is in use";
	}
	ASSERT_NE(dirtyUpperHalves() & upperHalvesInUse, 0u);
	orb::clearUpperVectorState();
	EXPECT_EQ(stateInUse() & upperHalvesInUse, 0u);
}

#endif
