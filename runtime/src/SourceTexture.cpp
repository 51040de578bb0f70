#include "orb/SourceTexture.h"

#include <new>

namespace orb {

void *shareSourceTexture(SourceTexture &shared, obs_data_t *settings)
{
	if (settings && obs_data_get_bool(settings, wholeFrameSetting)) {
		auto *own = new (std::nothrow) SourceTexture();
		if (own) {
			own->users = 1;
			own->wholeFrame = true;
		}
		return own;
	}
	++shared.users;
	return &shared;
}

void destroySourceTexture(void *data)
{
	auto *record = static_cast<SourceTexture *>(data);
	if (!record || --record->users > 0) {
		return;
	}
	// A source made meanwhile finds the record emptied, and takes the newest
	// frame again at its first render.
	if (record->texture || record->spare) {
		obs_enter_graphics();
		gs_texture_destroy(record->texture);
		gs_texture_destroy(record->spare);
		record->texture = nullptr;
		record->spare = nullptr;
		record->size = QSize(-1, -1);
		record->area = QRect();
		record->shownSerial = 0;
		record->visible = false;
		obs_leave_graphics();
	}
	if (record->wholeFrame) {
		delete record;
	}
}

SourceReleaseGuard releaseSourceGuard(obs_source_t *source)
{
	return SourceReleaseGuard(source);
}

} // namespace orb
