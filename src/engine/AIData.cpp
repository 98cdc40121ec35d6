/*
 * Turns a fixed table of home-relative folders into absolute paths, then measures the ones that
 * exist or tests whether a given path lies in one. locations() is the source: linuxLocations()
 * derives cache-folder paths from it, allLocations() merges both without duplicates, and scan()
 * and isAIDataPath() walk the merged list. The table and the keyword list are built once, on first
 * use, while expanded paths are worked out again on every call and not kept. isAIRelated() stands
 * apart: it looks for keywords in plain text and knows nothing of paths.
 */
#include "engine/AIData.h"

#include "engine/FileScanner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace AIData {

const QList<Location> &locations()
{
    // The order of the rows matters: scan() leaves equal sizes in this order, and allLocations()
    // keeps the note of the first row that yields a path. A row starts with "~" and has no
    // trailing slash, which the name in scan() and the boundary test in isAIDataPath() rely on.
    static const QList<Location> table = {
        {QStringLiteral("~/.claude"), QStringLiteral("Claude Code — projects & config")},
        {QStringLiteral("~/Library/Application Support/Claude"), QStringLiteral("Claude Desktop")},
        {QStringLiteral("~/Library/Caches/Claude"), QStringLiteral("Claude cache")},
        {QStringLiteral("~/Library/Caches/com.anthropic.claudefordesktop"), QStringLiteral("Claude Desktop cache")},
        {QStringLiteral("~/Library/Application Support/ChatGPT"), QStringLiteral("ChatGPT app")},
        {QStringLiteral("~/Library/Caches/com.openai.chat"), QStringLiteral("ChatGPT cache")},
        {QStringLiteral("~/Library/Application Support/OpenAI"), QStringLiteral("OpenAI apps")},
        {QStringLiteral("~/Library/Application Support/Gemini"), QStringLiteral("Gemini")},
        {QStringLiteral("~/Library/Caches/com.google.Gemini"), QStringLiteral("Gemini cache")},
        {QStringLiteral("~/.ollama"), QStringLiteral("Ollama models")},
        {QStringLiteral("~/Library/Application Support/Ollama"), QStringLiteral("Ollama")},
        {QStringLiteral("~/.lmstudio"), QStringLiteral("LM Studio models")},
        {QStringLiteral("~/Library/Application Support/LM Studio"), QStringLiteral("LM Studio")},
        {QStringLiteral("~/Library/Application Support/Jan"), QStringLiteral("Jan")},
        {QStringLiteral("~/Library/Caches/jan"), QStringLiteral("Jan cache")},
        {QStringLiteral("~/Library/Application Support/nomic.ai"), QStringLiteral("GPT4All")},
        {QStringLiteral("~/Library/Application Support/Msty"), QStringLiteral("Msty")},
        {QStringLiteral("~/Library/Application Support/CherryStudio"), QStringLiteral("Cherry Studio")},
        {QStringLiteral("~/Library/Caches/CherryStudio"), QStringLiteral("Cherry Studio cache")},
        {QStringLiteral("~/Library/Application Support/AnythingLLM"), QStringLiteral("AnythingLLM")},
        {QStringLiteral("~/Library/Caches/AnythingLLM"), QStringLiteral("AnythingLLM cache")},
        {QStringLiteral("~/Library/Application Support/Open WebUI"), QStringLiteral("Open WebUI")},
        {QStringLiteral("~/Library/Application Support/GitHub Copilot"), QStringLiteral("GitHub Copilot")},
        {QStringLiteral("~/Library/Application Support/Code/User/globalStorage/github.copilot-chat"), QStringLiteral("VS Code Copilot")},
        {QStringLiteral("~/Library/Application Support/Cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("~/Library/Application Support/Windsurf"), QStringLiteral("Windsurf")},
        {QStringLiteral("~/Library/Application Support/Codeium"), QStringLiteral("Codeium")},
        {QStringLiteral("~/Library/Application Support/Tabnine"), QStringLiteral("Tabnine")},
        {QStringLiteral("~/.continue"), QStringLiteral("Continue")},
        {QStringLiteral("~/.aider"), QStringLiteral("Aider")},
        {QStringLiteral("~/.cache/huggingface"), QStringLiteral("Hugging Face models")},
        {QStringLiteral("~/.cache/whisper"), QStringLiteral("Whisper models")},
        {QStringLiteral("~/.cache/torch"), QStringLiteral("PyTorch models")},
        {QStringLiteral("~/.cache/kaggle"), QStringLiteral("Kaggle models")},
        {QStringLiteral("~/.keras"), QStringLiteral("Keras models")},
        {QStringLiteral("~/Library/Application Support/ComfyUI"), QStringLiteral("ComfyUI")},
        {QStringLiteral("~/Library/Application Support/com.comfyui"), QStringLiteral("ComfyUI")},
        {QStringLiteral("~/Library/Application Support/stable-diffusion-webui"), QStringLiteral("Stable Diffusion WebUI")},
        {QStringLiteral("~/Library/Application Support/AUTOMATIC1111"), QStringLiteral("AUTOMATIC1111")},
        {QStringLiteral("~/Library/Application Support/InvokeAI"), QStringLiteral("InvokeAI")},
        {QStringLiteral("~/Library/Application Support/Fooocus"), QStringLiteral("Fooocus")},
        {QStringLiteral("~/Library/Application Support/DiffusionBee"), QStringLiteral("DiffusionBee")},
        {QStringLiteral("~/Library/Logs/Claude"), QStringLiteral("Claude logs")},
        {QStringLiteral("~/Library/Logs/Anthropic"), QStringLiteral("Anthropic logs")},
        {QStringLiteral("~/Library/Logs/ChatGPT"), QStringLiteral("ChatGPT logs")},
        {QStringLiteral("~/Library/Logs/OpenAI"), QStringLiteral("OpenAI logs")},
        {QStringLiteral("~/Library/Logs/Gemini"), QStringLiteral("Gemini logs")},
        {QStringLiteral("~/Library/Logs/Ollama"), QStringLiteral("Ollama logs")},
        {QStringLiteral("~/Library/Logs/LM Studio"), QStringLiteral("LM Studio logs")},
        {QStringLiteral("~/Library/Logs/Cursor"), QStringLiteral("Cursor logs")},
        {QStringLiteral("~/Library/Logs/Windsurf"), QStringLiteral("Windsurf logs")},
        {QStringLiteral("~/Library/Logs/CherryStudio"), QStringLiteral("Cherry Studio logs")},
        {QStringLiteral("~/Library/Logs/AnythingLLM"), QStringLiteral("AnythingLLM logs")},
        {QStringLiteral("~/Library/Logs/Jan"), QStringLiteral("Jan logs")},
        {QStringLiteral("~/Library/Logs/ComfyUI"), QStringLiteral("ComfyUI logs")},
    };
    return table;
}

const QStringList &keywords()
{
    // Entries must be lowercase, since isAIRelated() lowercases the text but not the word. They
    // match as substrings, so a short entry also hits inside longer words.
    static const QStringList words = {"claude", "anthropic", "openai", "chatgpt", "gemini", "ollama", "lm studio", "lmstudio", "gpt4all", "msty", "cherrystudio", "cherry studio", "anythingllm", "open webui", "copilot", "cursor", "windsurf", "codeium", "tabnine", "comfyui", "stable-diffusion", "stable diffusion", "automatic1111", "invokeai", "fooocus", "diffusionbee", "huggingface", "com.anthropic", "com.openai", "com.google.gemini", "com.tinymesh"};
    return words;
}

namespace {
// Takes the home folder as an argument so that allLocations() can look it up once for the whole
// table. The copy is needed because QString::replace changes the string in place.
QString expandWith(const QString &locationPath, const QString &home)
{
    QString out = locationPath;
    return out.replace(QLatin1Char('~'), home);
}
} // namespace

QString expand(const QString &locationPath) { return expandWith(locationPath, Folders::home()); }

namespace {

// Model caches the Linux builds keep in the cache folder: the name there, the table
// location it stands for and its note.
struct CacheFolder
{
    const char *name;
    // Read by the assertion in linuxLocations() alone; it never becomes part of a returned path.
    const char *standsFor;
    const char *note;
};
// Listed by hand because the table keeps these tools outside the two cache prefixes:
// "~/.lmstudio", for one, starts with neither "~/Library/Caches/" nor "~/.cache/", so the loop
// over the table would not pick it up.
const CacheFolder linuxModelCaches[] = {
    {"lm-studio", "~/.lmstudio", "LM Studio models"},
    {"ollama", "~/.ollama", "Ollama models"},
    {"gpt4all", "~/Library/Application Support/nomic.ai", "GPT4All models"},
};

} // namespace

QList<Location> linuxLocations()
{
    const QString home = Folders::home();
    QStringList cacheFolders{QDir::cleanPath(home + QStringLiteral("/.cache"))};
    // Both folders are cleaned before they are compared as text. With a home of /home/u, a cache
    // home of "/home/u/.cache/" becomes "/home/u/.cache" and is not added a second time.
    const QString cacheHome = QDir::cleanPath(Folders::cacheHome());
    if (!cacheHome.isEmpty() && !cacheFolders.contains(cacheHome))
        cacheFolders.append(cacheHome);

    // The names in the cache folder, with their notes.
    QList<QPair<QString, QString>> names;
    for (const Location &location : locations()) {
        for (const QLatin1String prefix : {QLatin1String("~/Library/Caches/"), QLatin1String("~/.cache/")}) {
            // The rest after the prefix is the name to look for: "~/Library/Caches/Claude" gives
            // "Claude", "~/.cache/torch" gives "torch". A row can match one prefix at most, so it
            // adds no more than one name.
            if (location.path.startsWith(prefix))
                names.append({location.path.mid(prefix.size()), location.note});
        }
    }
    for (const CacheFolder &folder : linuxModelCaches) {
        // Ties the hand-written list to the table: renaming a table path without changing
        // standsFor stops a build that has assertions enabled.
        Q_ASSERT(std::any_of(locations().begin(), locations().end(),
                             [&](const Location &l) { return l.path == QLatin1String(folder.standsFor); }));
        names.append({QString::fromUtf8(folder.name), QString::fromUtf8(folder.note)});
    }

    QList<Location> out;
    // Each name is paired with each cache folder, whether or not it exists there. The table gives
    // 11 names and the list above 3, so one cache folder yields 14 locations and two yield 28.
    for (const QString &cache : cacheFolders) {
        for (const auto &[name, note] : names)
            out.append({cache + QLatin1Char('/') + name, note});
    }
    return out;
}

QList<Location> allLocations()
{
    const QString home = Folders::home();
    QList<Location> out;
    // The set answers whether a path was already added, while the list keeps the order. Paths are
    // compared as exact text.
    QSet<QString> seen;
    auto add = [&](const QString &path, const QString &note) {
        if (!seen.contains(path)) {
            seen.insert(path);
            out.append({path, note});
        }
    };
    // The table goes first, so its note wins. "~/.cache/huggingface" comes up here and again from
    // linuxLocations(); the second one is dropped.
    for (const Location &location : locations())
        add(expandWith(location.path, home), location.note);
    for (const Location &location : linuxLocations())
        add(location.path, location.note);
    return out;
}

QList<AIDataItem> scan()
{
    QList<AIDataItem> items;
    for (const Location &location : allLocations()) {
        const QString &path = location.path;
        struct stat st;
        // A location whose status cannot be read is left out of the result, while one that exists
        // but holds nothing is still listed.
        if (!FileSystem::linkStatus(path, &st))
            continue;
        AIDataItem item;
        // A new id at every scan, so it cannot be used to recognise a location from an earlier
        // result; the path can.
        item.id = QUuid::createUuid();
        item.path = path;
        item.name = path.section(QLatin1Char('/'), -1);
        item.sizeBytes = FileScanner::allocatedSize(path, false);
        item.note = location.note;
        items.append(item);
    }
    // The sort has to be stable: std::sort could shuffle items of equal size and lose the table
    // order.
    std::stable_sort(items.begin(), items.end(),
                     [](const AIDataItem &a, const AIDataItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

bool isAIDataPath(const QString &path)
{
    const QString home = Folders::home();
    QString p = path;
    // Just a leading "~" on its own or before a slash means the home folder; "~name/x" is left as
    // it is. mid(1) keeps the slash, so "~/.ollama" becomes the home path followed by "/.ollama".
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
        p = home + p.mid(1);
    if (p.isEmpty())
        return false;
    // Works on the text without touching the disk: "~/x/../.ollama/models" ends up below .ollama,
    // but symbolic links are not followed.
    p = QDir::cleanPath(p);
    for (const Location &location : allLocations()) {
        const QString &base = location.path;
        // The character after the base must be a slash. For the base "/home/u/.ollama",
        // "/home/u/.ollama/models" matches and "/home/u/.ollama2" does not. The size test comes
        // first because at() needs a valid index.
        if (p == base || (p.size() > base.size() && p.startsWith(base) && p.at(base.size()) == QLatin1Char('/')))
            return true;
    }
    return false;
}

bool isAIRelated(const QString &text)
{
    const QString lower = text.toLower();
    for (const QString &word : keywords()) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

} // namespace AIData
