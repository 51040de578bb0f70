// OBS-side pieces that both tool modules need around their sources: finding
// the tool's settings folder through the dock module, telling whether a source
// of the tool's type exists, adding one under a free name to a scene, and
// uploading a published frame into the tool's shared texture and drawing it.
#pragma once

#include "orb/SourceTexture.h"

#include <obs.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

namespace orb {

// The configuration path of the loaded module dockModule for the sub-path
// "tools/<toolId>"; empty when that module is not loaded or OBS gives no path.
QString toolConfigPath(const char *dockModule, const char *toolId);

// source is not null and its type id equals sourceId.
bool isSourceOfType(obs_source_t *source, const char *sourceId);

// source was made through the tool's own registration, the one that carries
// typeData as its type data. A source that OBS made while no module had
// registered its type (a scene loaded before the tool was added again) keeps
// the type id but none of the callbacks, and draws nothing until OBS restarts.
bool sourceCanDraw(obs_source_t *source, const void *typeData);

// Some source of type sourceId exists that has not been removed and can draw.
bool sourceOfTypeExists(const char *sourceId, const void *typeData);

// base when no source bears that name, else numbered(2), numbered(3), ... up
// to the first name that is free.
QString freeSourceName(const QString &base, const std::function<QString(int)> &numbered);

// Creates a source of type sourceId, without settings, named
// freeSourceName(base, numbered), and adds it to the scene of sceneSource;
// place, when set, then gets the new scene item while the scene is still
// held. Nothing when sceneSource is null or no scene. The caller keeps its
// reference to sceneSource; the scene keeps its own to the new source.
void addSourceToScene(obs_source_t *sceneSource, const char *sourceId, const QString &base,
		      const std::function<QString(int)> &numbered,
		      const std::function<void(obs_sceneitem_t *)> &place = {});

// Graphics thread, inside the graphics context: puts the part area of the
// premultiplied ARGB32 image into s's texture, reusing it while the area's
// size stays and making a dynamic BGRA one otherwise. On success s holds the
// image's size, the area and the serial and is visible. When no texture can
// be made, s keeps no texture and its serial, size and visibility, so the
// frame is taken again at the next render; returns false then.
bool uploadSourceFrame(SourceTexture &s, const QImage &image, QRect area, std::uint64_t serial);

// Graphics thread, inside the graphics context: takes a frame just taken from
// the renderer host. One in which the look showed nothing, or painted nothing,
// hides s (the texture stays) and marks the serial as shown; any other has
// the uploadArea of its painted box (a wholeFrame record: the whole frame)
// uploaded with uploadSourceFrame. The image
// must stay alive for the call, so the caller passes its own shallow copy,
// never the host's frame under its lock.
void showTakenFrame(SourceTexture &s, const QImage &image, QRect box, std::uint64_t serial, bool shown);

// Graphics thread: draws s's texture with premultiplied alpha at its area's
// place when it is visible and the frame's size equals expected. The pixels
// outside the area are 0, which this blending would leave as they are.
void drawSourceTexture(const SourceTexture &s, QSize expected);

} // namespace orb
