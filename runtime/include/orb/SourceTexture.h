// The per-source record of both tools' OBS sources, its create and destroy
// callbacks, and a guard for held source references.
#pragma once

#include <obs.h>

#include <QSize>

#include <cstdint>
#include <memory>

namespace orb {

// Touched only by the source's video_render on the graphics thread after
// creation, so it needs no lock.
struct SourceTexture {
	gs_texture_t *texture = nullptr; // dynamic BGRA texture of the last uploaded frame
	QSize size{-1, -1};              // size of that texture
	std::uint64_t shownSerial = 0;   // serial of the last frame taken from the renderer host
	bool visible = false;            // the last frame taken was visible and is uploaded
};

// obs_source_info::create: a new record, or null when memory runs out (OBS
// then does not create the source). Both arguments are ignored.
void *createSourceTexture(obs_data_t *settings, obs_source_t *source);

// obs_source_info::destroy: destroys the texture inside the graphics context
// when there is one, then frees the record.
void destroySourceTexture(void *data);

struct SourceReleaser {
	void operator()(obs_source_t *source) const { obs_source_release(source); }
};
using SourceReleaseGuard = std::unique_ptr<obs_source_t, SourceReleaser>;

// Takes over a held source reference and releases it when the scope ends.
[[nodiscard]] SourceReleaseGuard releaseSourceGuard(obs_source_t *source);

} // namespace orb
