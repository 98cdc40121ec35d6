/*
 * Names a listening process by scanning fixed tables of lower-case patterns, known services first
 * and developer runtimes second. The ports matter only after a runtime has matched: they are then
 * looked up in a hash built on first use, and the runtime's own name is the fallback. The tables
 * are constants and the hash never changes once built, so calls share nothing that can be altered.
 */
#include "monitor/LocalServiceCatalog.h"

#include <QHash>

namespace LocalServiceCatalog {
namespace {

// Patterns must be written in lower case, because they are searched for in a lower-cased command;
// one with a capital letter would never match. The strings are read as Latin-1.
struct Row
{
    const char *pattern;
    const char *name;
    const char *icon;
};

// Matched in order against the lower-cased command name; the first row whose
// pattern occurs anywhere in it wins.
constexpr Row commandPatterns[] = {
    {"jellyfin", "Jellyfin", "play.tv"},
    {"plex", "Plex", "play.rectangle"},
    {"home assistant", "Home Assistant", "house"},
    {"homeassistant", "Home Assistant", "house"},
    {"sonarr", "Sonarr", "tv"},
    {"radarr", "Radarr", "film"},
    {"lidarr", "Lidarr", "music.note.list"},
    {"prowlarr", "Prowlarr", "magnifyingglass"},
    {"bazarr", "Bazarr", "captions.bubble"},
    {"qbittorrent", "qBittorrent", "arrow.down.circle"},
    {"transmission", "Transmission", "arrow.down.circle"},
    {"sabnzbd", "SABnzbd", "arrow.down.circle"},
    {"syncthing", "Syncthing", "arrow.triangle.2.circlepath"},
    {"ollama", "Ollama", "brain"},
    {"lm studio", "LM Studio", "brain"},
    {"lmstudio", "LM Studio", "brain"},
    {"stable diffusion", "Stable Diffusion", "sparkles"},
    {"jupyter", "Jupyter", "book"},
    {"postgres", "PostgreSQL", "cylinder.split.1x2"},
    {"mysqld", "MySQL", "cylinder.split.1x2"},
    {"mongod", "MongoDB", "cylinder.split.1x2"},
    {"redis", "Redis", "bolt.horizontal"},
    {"docker", "Docker", "shippingbox"},
    {"grafana", "Grafana", "chart.xyaxis.line"},
    {"prometheus", "Prometheus", "chart.xyaxis.line"},
    {"ssh", "SSH", "terminal"},
    {"vnc", "Screen Sharing", "display"},
    {"smbd", "File Sharing", "folder.badge.person.crop"},
    {"afpd", "File Sharing", "folder.badge.person.crop"},
};

constexpr const char *runtimeIcon = "chevron.left.forwardslash.chevron.right";

// Order matters here too, because patterns match anywhere in the name. "cargo" contains "go", so
// its row has to stand before the "go" row; placed after it, cargo would be shown as a Go server.
constexpr Row runtimePatterns[] = {
    {"python", "Python server", runtimeIcon},
    {"uvicorn", "Python server", runtimeIcon},
    {"gunicorn", "Python server", runtimeIcon},
    {"node", "Dev server", runtimeIcon},
    {"bun", "Dev server", runtimeIcon},
    {"deno", "Dev server", runtimeIcon},
    {"java", "Java server", runtimeIcon},
    {"ruby", "Ruby server", runtimeIcon},
    {"rails", "Ruby server", runtimeIcon},
    {"php", "PHP server", runtimeIcon},
    {"dotnet", "DotNet server", runtimeIcon},
    {"cargo", "Rust server", runtimeIcon},
    {"swift", "Swift server", runtimeIcon},
    {"perl", "Perl server", runtimeIcon},
    {"go", "Go server", runtimeIcon},
};

struct PortRow
{
    int port;
    const char *name;
    const char *icon;
};

// Keep to one row per port. The rows are inserted into a hash, where a later row with the same
// port would silently replace the earlier one.
constexpr PortRow portRows[] = {
    {8096, "Jellyfin", "play.tv"},
    {8920, "Jellyfin (HTTPS)", "play.tv"},
    {32400, "Plex", "play.rectangle"},
    {8123, "Home Assistant", "house"},
    {8989, "Sonarr", "tv"},
    {7878, "Radarr", "film"},
    {8686, "Lidarr", "music.note.list"},
    {9696, "Prowlarr", "magnifyingglass"},
    {6767, "Bazarr", "captions.bubble"},
    {8080, "HTTP server", "network"},
    {9091, "Transmission", "arrow.down.circle"},
    {8384, "Syncthing", "arrow.triangle.2.circlepath"},
    {11434, "Ollama", "brain"},
    {1234, "LM Studio", "brain"},
    {7860, "Stable Diffusion", "sparkles"},
    {8888, "Jupyter", "book"},
    {5432, "PostgreSQL", "cylinder.split.1x2"},
    {3306, "MySQL", "cylinder.split.1x2"},
    {27017, "MongoDB", "cylinder.split.1x2"},
    {6379, "Redis", "bolt.horizontal"},
    {2375, "Docker", "shippingbox"},
    {2376, "Docker (TLS)", "shippingbox"},
    {3000, "Dev server", runtimeIcon},
    {3001, "Dev server", runtimeIcon},
    {4200, "Dev server", runtimeIcon},
    {5173, "Vite", runtimeIcon},
    {8000, "Dev server", runtimeIcon},
    {9090, "Prometheus", "chart.xyaxis.line"},
    {9200, "Elasticsearch", "magnifyingglass"},
    {22, "SSH", "terminal"},
    {5900, "Screen Sharing", "display"},
    {445, "File Sharing", "folder.badge.person.crop"},
    {548, "File Sharing", "folder.badge.person.crop"},
};

// Built once; a function-local static is initialised safely when threads race.
const QHash<int, Info> &portTable()
{
    // The work is done at the first runtime match, not at program start. Callers get a reference
    // to the one table, which stays valid while the program runs.
    static const QHash<int, Info> table = [] {
        QHash<int, Info> t;
        for (const PortRow &r : portRows)
            t.insert(r.port, Info{QString::fromLatin1(r.name), QString::fromLatin1(r.icon)});
        return t;
    }();
    return table;
}

Info infoOf(const Row &r) { return Info{QString::fromLatin1(r.name), QString::fromLatin1(r.icon)}; }

// The array length is a template parameter, so one function serves both pattern tables. The
// returned pointer leads into the constant table and is not to be freed; it is null when no
// pattern occurs in the text.
template <std::size_t N>
const Row *firstMatch(const Row (&rows)[N], const QString &lowered)
{
    for (const Row &r : rows)
        if (lowered.contains(QLatin1String(r.pattern)))
            return &r;
    return nullptr;
}

} // namespace

std::optional<Info> info(const QString &command, const QList<int> &ports)
{
    const QString lowered = command.toLower();
    // Known services must be tried before runtimes: "mongod" contains "go" and would otherwise be
    // taken for a Go server. A match here ignores the ports altogether, so a known service keeps
    // its name on whatever port it listens.
    if (const Row *known = firstMatch(commandPatterns, lowered))
        return infoOf(*known);
    if (const Row *runtime = firstMatch(runtimePatterns, lowered)) {
        const QHash<int, Info> &table = portTable();
        // For "node" with ports 4999 and 5173, the first is not in the table and the second gives
        // "Vite". With ports 3000 and 5173 the answer is "Dev server", since the search stops at
        // 3000.
        for (int port : ports) {
            const auto it = table.constFind(port);
            if (it != table.constEnd())
                return *it;
        }
        // Reached when the port list is empty or holds no port of the table.
        return infoOf(*runtime);
    }
    return std::nullopt;
}

bool isRuntime(const QString &command)
{
    return firstMatch(runtimePatterns, command.toLower()) != nullptr;
}

} // namespace LocalServiceCatalog
