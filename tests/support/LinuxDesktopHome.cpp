/*
 * Fills a given folder with a fixed set of files and one symlink, so that code reading a home
 * folder meets known paths and known sizes. One FixtureTree rooted at the home does the writing,
 * and the paths are relative to that root. Caches, logs and installers stand next to settings,
 * mail and documents, so a rule that matches too much shows up in its result.
 */
#include "LinuxDesktopHome.h"

#include "FixtureTree.h"

namespace LinuxDesktopHome {

void build(const QString &home)
{
    FixtureTree h(home);
    // $HOME is literal text in this file, left for its reader to expand. Vorlagen and Öffentlich
    // are named here but get no files below.
    h.file(".config/user-dirs.dirs",
           "# This file is written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
           "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
           "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
           "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    h.sizedFile("Schreibtisch/Notizen.txt", 3'000);
    h.sizedFile("Dokumente/Vertrag.pdf", 240'000);
    h.sizedFile("Dokumente/Rechnungen/2024.ods", 60'000);
    h.sizedFile("Musik/Lied.ogg", 410'000);
    h.sizedFile("Bilder/Urlaub/IMG_0001.jpg", 380'000);
    h.sizedFile("Videos/Geburtstag.mp4", 520'000);
    h.sizedFile(".thunderbird/k3x9.default-release/ImapMail/imap.example.org/INBOX", 330'000);

    // Firefox: the profile (settings and history) and its caches.
    h.file(".mozilla/firefox/profiles.ini", "[Profile0]\nPath=k3x9.default-release\n");
    // The profile folder has the name given as Path in profiles.ini, and the cache tree below
    // repeats it, so all three must be renamed together.
    h.sizedFile(".mozilla/firefox/k3x9.default-release/places.sqlite", 200'000);
    h.sizedFile(".mozilla/firefox/k3x9.default-release/cookies.sqlite", 60'000);
    h.sizedFile(".mozilla/firefox/k3x9.default-release/prefs.js", 9'000);
    // These three cache files add up to 1,070,000 bytes (900,000 + 120,000 + 50,000).
    h.sizedFile(".cache/mozilla/firefox/k3x9.default-release/cache2/entries/3F2A9C", 900'000);
    h.sizedFile(".cache/mozilla/firefox/k3x9.default-release/startupCache/startupCache.8.little", 120'000);
    h.sizedFile(".cache/mozilla/firefox/k3x9.default-release/safebrowsing/google4/goog-phish", 50'000);

    // Chrome: two profiles and the browser's own files in the config folder, the cache
    // in the cache folder.
    h.sizedFile(".config/google-chrome/Local State", 8'000);
    h.sizedFile(".config/google-chrome/Default/Preferences", 30'000);
    h.sizedFile(".config/google-chrome/Default/History", 150'000);
    h.sizedFile(".config/google-chrome/Default/Cookies", 40'000);
    // Here caches sit inside the profiles, beside history and cookies: 260,000 + 80,000 + 45,000 =
    // 385,000 bytes that only the subfolder's name tells apart from user data.
    h.sizedFile(".config/google-chrome/Default/Code Cache/js/index", 260'000);
    h.sizedFile(".config/google-chrome/Default/GPUCache/data_0", 80'000);
    h.sizedFile(".config/google-chrome/Profile 1/GPUCache/data_0", 45'000);
    h.sizedFile(".config/google-chrome/Profile 1/Bookmarks", 7'000);
    h.sizedFile(".cache/google-chrome/Default/Cache/Cache_Data/data_1", 700'000);

    // Tool caches and an AI model cache.
    h.sizedFile(".cache/pip/http-v2/a/b/0f3c", 640'000);
    h.sizedFile(".cache/thumbnails/large/5d41402a.png", 310'000);
    h.sizedFile(".cache/fontconfig/a1b2-le64.cache-8", 33'000);
    h.sizedFile(".cache/thunderbird/k3x9.default-release/cache2/entries/AB12", 95'000);
    h.sizedFile(".cache/huggingface/hub/models--bert/blobs/9e1f", 1'200'000);
    h.sizedFile(".npm/_cacache/content-v2/sha512/ab/cd", 420'000);

    // Downloads: installers of every kind, and what is not an installer.
    h.sizedFile("Downloads/code_1.85.1_amd64.deb", 960'000);
    h.sizedFile("Downloads/Obsidian-1.5.3.AppImage", 1'100'000);
    // The suffix is in upper case, so a match that respects case misses this file.
    h.sizedFile("Downloads/fedora-tool.RPM", 230'000);
    h.sizedFile("Downloads/org.gimp.GIMP.flatpakref", 2'000);
    h.sizedFile("Downloads/hello_42.snap", 150'000);
    h.sizedFile("Downloads/Urlaub.jpg", 500'000);
    h.sizedFile("Downloads/source.tar.gz", 300'000);
    // The link's own name ends in .deb, but its target is the 240,000-byte PDF: code that follows
    // links would count or touch a document.
    h.symlink("Downloads/Vertrag.deb", h.path("Dokumente/Vertrag.pdf"));

    // Logs: the editor's, an application's in the state folder, the X session's.
    h.sizedFile(".config/Code/logs/20240611T093000/main.log", 180'000);
    h.sizedFile(".config/Code/User/settings.json", 2'000);
    h.sizedFile(".config/Slack/logs/webapp-console.log", 75'000);
    h.sizedFile(".local/state/gnome-boxes/logs/boxes.log", 27'000);
    h.sizedFile(".xsession-errors", 64'000);
    h.sizedFile(".xsession-errors.old", 22'000);

    // Build tools: their download caches beside their settings.
    h.sizedFile(".gradle/caches/modules-2/files-2.1/junit.jar", 370'000);
    // Settings share the parent folder with the cache, so a rule for the whole of .gradle would
    // take them along.
    h.sizedFile(".gradle/gradle.properties", 1'000);
    h.sizedFile(".cargo/registry/cache/index.crates.io-6f17d22bba15001f/serde-1.0.crate", 290'000);
    h.sizedFile(".cargo/config.toml", 1'000);
    h.sizedFile(".android/cache/sdkbin-1_0a1b.xml", 36'000);
    h.sizedFile(".android/adbkey", 2'000);

    h.sizedFile(".local/share/Trash/files/alte-Notizen.txt", 14'000);
    // The Trash pairs its entries by name, files/X with info/X.trashinfo, so both names must
    // change together. Path is fixed text and does not follow the home argument.
    h.file(".local/share/Trash/info/alte-Notizen.txt.trashinfo",
           "[Trash Info]\nPath=/home/u/alte-Notizen.txt\nDeletionDate=2024-06-01T10:00:00\n");
}

} // namespace LinuxDesktopHome
