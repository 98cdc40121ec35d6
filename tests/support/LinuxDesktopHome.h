#pragma once

#include <QString>

// A home folder laid out like a Linux desktop's after some months of use, for the junk
// scan and the screens that show its results:
//  - Firefox's profile in ~/.mozilla and its caches in ~/.cache/mozilla; Chrome's
//    profiles in ~/.config/google-chrome and its cache in ~/.cache/google-chrome;
//  - ~/.cache with tool caches (pip, thumbnails, fontconfig, Thunderbird's cache) and
//    an AI model cache (huggingface), ~/.npm;
//  - .deb, .AppImage, .RPM, .flatpakref and .snap installers in Downloads beside a photo,
//    an archive and a link named like an installer that leads into the documents;
//  - the editor's ~/.config/Code/logs, an application's log folder in ~/.local/state,
//    ~/.xsession-errors and its .old;
//  - ~/.gradle/caches, ~/.cargo/registry/cache, ~/.android/cache beside those tools'
//    settings;
//  - a German user-dirs.dirs (Schreibtisch, Dokumente, Musik, Bilder, Videos) with files
//    in each, Thunderbird's mail in ~/.thunderbird, one file in the Trash.
// Every file holds real bytes; the sizes differ so that the largest-first order is fixed.
namespace LinuxDesktopHome {

void build(const QString &home);

} // namespace LinuxDesktopHome
