#pragma once

#include <QImage>
#include <QString>

// Thumbnails of files, read without a desktop service:
// 1. the freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails/{normal,large}/
//    <md5 of the file URI>.png), used only when its "Thumb::MTime" equals the file's
//    modification time;
// 2. else, for a picture, the file itself decoded at a reduced size;
// 3. else nothing (the view shows its document symbol).
// Blocking: call it off the main thread. Never follows a symbolic link, never opens
// anything but a regular file, and refuses files larger than the decode limit; a
// damaged picture gives nothing.
namespace ThumbnailLoader {

// The file URI the cache is keyed by (file:// + percent-encoded absolute path).
QString fileUri(const QString &absolutePath);
// The cache file of a flavour ("normal" 128 px or "large" 256 px) for a file.
QString cachePath(const QString &absolutePath, const QString &flavour);

// The thumbnail of `path` covering an `edge` × `edge` pixel square (aspect kept, the
// shorter side at least `edge` where the source is that large); null when none.
QImage load(const QString &path, int edge);

// Pictures larger than this are not decoded.
constexpr qint64 maxPictureBytes = 64ll * 1024 * 1024;

} // namespace ThumbnailLoader
