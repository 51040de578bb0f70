/*
 * Looks up a tool's sources, adds new ones to a scene and draws frames through a SourceTexture
 * record. showTakenFrame picks the area to upload or hides the record, uploadSourceFrame fills a
 * texture, and drawSourceTexture later draws what the record then holds. Serial, size and area
 * change only after the texture is there, so a failed upload leaves the frame due.
 */
#include "orb/ToolSources.h"

#include "orb/PaintedArea.h"

#include <obs-module.h>
#include <util/bmem.h>

#include <cstring>
#include <utility>

namespace orb {

QString toolConfigPath(const char *dockModule, const char *toolId)
{
	obs_module_t *dock = obs_get_module(dockModule);
	if (!dock) {
		return QString();
	}
	const QByteArray subPath = QByteArrayLiteral("tools/") + toolId;
	char *path = obs_module_get_config_path(dock, subPath.constData());
	const QString result = QString::fromUtf8(path);
	// The path was allocated by OBS and belongs to the caller; a null one gives an empty string
	// above and is ignored by bfree.
	bfree(path);
	return result;
}

bool isSourceOfType(obs_source_t *source, const char *sourceId)
{
	if (!source) {
		return false;
	}
	const char *id = obs_source_get_id(source);
	return id && std::strcmp(id, sourceId) == 0;
}

bool sourceCanDraw(obs_source_t *source, const void *typeData)
{
	// Without the test of typeData, a null one would match a source that has no type data itself.
	return source && typeData && obs_source_get_type_data(source) == typeData;
}

bool sourceOfTypeExists(const char *sourceId, const void *typeData)
{
	struct Search {
		const char *id;
		const void *typeData;
		bool found;
	} search{sourceId, typeData, false};
	obs_enum_sources(
		[](void *param, obs_source_t *source) {
			auto *s = static_cast<Search *>(param);
			if (!obs_source_removed(source) && isSourceOfType(source, s->id) &&
			    sourceCanDraw(source, s->typeData)) {
				s->found = true;
				// Returning false ends the enumeration at the first match.
				return false;
			}
			return true;
		},
		&search);
	return search.found;
}

QString freeSourceName(const QString &base, const std::function<QString(int)> &numbered)
{
	QString name = base;
	for (int n = 2;; ++n) {
		obs_source_t *existing = obs_get_source_by_name(name.toUtf8().constData());
		if (!existing) {
			return name;
		}
		// The lookup added a reference; only the name matters, so it is dropped at once. The loop
		// ends only if numbered gives a new name for each n.
		obs_source_release(existing);
		name = numbered(n);
	}
}

void addSourceToScene(obs_source_t *sceneSource, const char *sourceId, const QString &base,
		      const std::function<QString(int)> &numbered, const std::function<void(obs_sceneitem_t *)> &place)
{
	obs_scene_t *scene = sceneSource ? obs_scene_from_source(sceneSource) : nullptr;
	if (!scene) {
		return;
	}
	const QString name = freeSourceName(base, numbered);
	// The guard drops the creation's reference on every way out, also when the scene takes no
	// item.
	const SourceReleaseGuard source =
		releaseSourceGuard(obs_source_create(sourceId, name.toUtf8().constData(), nullptr, nullptr));
	if (!source) {
		return;
	}
	obs_sceneitem_t *item = obs_scene_add(scene, source.get());
	if (item && place) {
		place(item);
	}
}

bool uploadSourceFrame(SourceTexture &s, const QImage &image, QRect area, std::uint64_t serial)
{
	// Two textures in turn: the one written now was last drawn a frame before
	// the one the graphics card may still be drawing, so the upload need not
	// wait for that drawing (a software renderer would).
	std::swap(s.texture, s.spare);
	// Each texture of the pair is checked only on its turn: when the area grows from 128 to 192
	// pixels wide and stays so, the next two uploads each replace one.
	if (s.texture && (gs_texture_get_width(s.texture) != static_cast<uint32_t>(area.width()) ||
			  gs_texture_get_height(s.texture) != static_cast<uint32_t>(area.height()))) {
		gs_texture_destroy(s.texture);
		s.texture = nullptr;
	}
	if (!s.texture) {
		s.texture = gs_texture_create(static_cast<uint32_t>(area.width()), static_cast<uint32_t>(area.height()),
					      GS_BGRA, 1, nullptr, GS_DYNAMIC);
		if (!s.texture) {
			return false;
		}
	}
	// Premultiplied ARGB32 rows are the texture's BGRA bytes; the area's rows
	// are read in place, a whole line of the image apart.
	const uchar *first = image.constScanLine(area.y()) + static_cast<qsizetype>(area.x()) * 4;
	gs_texture_set_image(s.texture, first, static_cast<uint32_t>(image.bytesPerLine()), false);
	s.size = image.size();
	s.area = area;
	s.shownSerial = serial;
	s.visible = true;
	return true;
}

void showTakenFrame(SourceTexture &s, const QImage &image, QRect box, std::uint64_t serial, bool shown)
{
	const QRect whole(QPoint(0, 0), image.size());
	// A look that showed nothing gives an empty area even for a wholeFrame record.
	const QRect area = !shown ? QRect() : s.wholeFrame ? whole : uploadArea(box, image.size());
	if (area.isEmpty()) {
		s.visible = false;
		s.shownSerial = serial;
		return;
	}
	uploadSourceFrame(s, image, area, serial);
}

void drawSourceTexture(const SourceTexture &s, QSize expected)
{
	// A frame of another size is skipped rather than stretched.
	if (!s.visible || !s.texture || s.size != expected) {
		return;
	}
	gs_blend_state_push();
	// The colours already carry their alpha, so they are added with factor one; multiplying by
	// alpha again would darken soft edges.
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	obs_source_draw(s.texture, s.area.x(), s.area.y(), static_cast<uint32_t>(s.area.width()),
			static_cast<uint32_t>(s.area.height()), false);
	gs_blend_state_pop();
}

} // namespace orb
