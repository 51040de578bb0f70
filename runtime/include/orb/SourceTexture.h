// The texture record that both tools' OBS sources share, its create and
// destroy callbacks, and a guard for held source references.
#pragma once

#include <obs.h>

#include <QRect>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <memory>

namespace orb {

// One tool's newest frame on the graphics card, shared by every source of
// the tool: the first source that renders after a publication uploads the
// frame's painted part once, and every source draws that texture at its place
// in the frame. The tool module keeps one; each source's data points to it.
// Its fields are touched only inside the graphics context (the sources'
// video_render, and the last destroy), which orders them; users is counted
// from OBS's create and destroy on any thread.
struct SourceTexture {
	gs_texture_t *texture = nullptr; // dynamic BGRA texture of the uploaded area
	gs_texture_t *spare = nullptr;   // the one before, written by the next upload
	QSize size{-1, -1};              // size of the frame it came from
	QRect area;                      // where the texture sits in that frame
	std::uint64_t shownSerial = 0;   // serial of the last frame taken from the renderer host
	bool visible = false;            // the last frame taken was visible and is uploaded
	std::atomic<int> users{0};       // sources sharing the record
	// The plain way beside the shared one: a record of one source's own that
	// uploads every frame whole. It trades the upload per source and frame
	// for nothing but being the reference that the end-to-end test holds the
	// shared painted-area drawing to.
	bool wholeFrame = false;
};

// The source setting (never shown) that gives a source the plain record.
inline constexpr char wholeFrameSetting[] = "orb_whole_frame";

// obs_source_info::create of a tool's sources, wrapped by the tool with its
// module's record: counts one more user and returns the record; with
// wholeFrameSetting set in settings, a new record of the source's own (null
// when memory runs out, so OBS does not create the source).
void *shareSourceTexture(SourceTexture &shared, obs_data_t *settings);

// obs_source_info::destroy: counts one user less; the last one destroys the
// texture inside the graphics context when there is one and forgets the
// frame, so a source made later takes the newest frame again. A source's own
// record is freed.
void destroySourceTexture(void *data);

struct SourceReleaser {
	void operator()(obs_source_t *source) const { obs_source_release(source); }
};
using SourceReleaseGuard = std::unique_ptr<obs_source_t, SourceReleaser>;

// Takes over a held source reference and releases it when the scope ends.
[[nodiscard]] SourceReleaseGuard releaseSourceGuard(obs_source_t *source);

} // namespace orb
