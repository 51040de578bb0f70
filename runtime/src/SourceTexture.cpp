/*
 * Allocates and frees a source's texture record and wraps source references in a releasing guard.
 */
#include "orb/SourceTexture.h"

#include <new>

namespace orb {

void *createSourceTexture(obs_data_t *settings, obs_source_t *source)
{
	(void)settings;
	(void)source;
	// nothrow gives null when memory runs out, so no exception passes into OBS's C code.
	return new (std::nothrow) SourceTexture();
}

void destroySourceTexture(void *data)
{
	auto *record = static_cast<SourceTexture *>(data);
	if (!record) {
		return;
	}
	if (record->texture) {
		// Textures may only be destroyed inside the graphics context, which is entered here just
		// for that.
		obs_enter_graphics();
		gs_texture_destroy(record->texture);
		obs_leave_graphics();
		record->texture = nullptr;
	}
	delete record;
}

SourceReleaseGuard releaseSourceGuard(obs_source_t *source)
{
	return SourceReleaseGuard(source);
}

} // namespace orb
