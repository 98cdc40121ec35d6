#include "engine/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Property-list dates count seconds from 1 January 2001, UTC.
const qint64 referenceEpochMs = 978307200000LL;

// Nesting deeper than this is not a property list anyone writes; refusing it keeps the
// conversion's recursion bounded.
constexpr int maximumDepth = 256;
// More values than this (counting every copy the library makes of a shared object) is
// not a property list anyone writes either.
constexpr quint64 maximumValues = 1'000'000;

struct PlistDeleter
{
    void operator()(void *node) const
    {
        if (node)
            plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

QString stringOf(plist_t node)
{
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    if (!text)
        return {};
    return QString::fromUtf8(text, qsizetype(length));
}

std::optional<QVariant> toVariant(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Negative integers are kept in two's complement.
        return QVariant(qint64(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING:
        return QVariant(stringOf(node));
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = referenceEpochMs + qint64(sec) * 1000 + usec / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, bytes ? qsizetype(length) : 0));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(PropertyList::Uid{v});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(qsizetype(n));
        for (uint32_t i = 0; i < n; ++i) {
            auto item = toVariant(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return QVariant(map);
        bool ok = true;
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            auto converted = toVariant(value, depth + 1);
            const QString keyText = key ? QString::fromUtf8(key) : QString();
            free(key);
            if (!converted) {
                ok = false;
                break;
            }
            map.insert(keyText, std::move(*converted));
        }
        free(it);
        if (!ok)
            return std::nullopt;
        return QVariant(map);
    }
    case PLIST_KEY:
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

bool startsWith(const QByteArray &bytes, const char *prefix) { return bytes.startsWith(prefix); }

// Whether the bytes may be the XML format: optional byte-order mark and white space,
// then markup.
bool looksLikeXml(const QByteArray &bytes)
{
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

// The parser and the node release of the library recurse once per level of nesting,
// so a small file of deeply nested arrays would exhaust the stack. These checks run
// before the library sees the bytes.

// XML: the nesting of array and dict elements, without parsing anything else.
bool xmlNestingWithin(const QByteArray &bytes, int limit)
{
    const char *d = bytes.constData();
    const qsizetype n = bytes.size();
    auto nameAt = [&](qsizetype i, const char *name, qsizetype len) {
        if (i + len > n || std::memcmp(d + i, name, size_t(len)) != 0)
            return false;
        if (i + len == n)
            return true;
        const char c = d[i + len];
        return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    int depth = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != '<')
            continue;
        const qsizetype start = i + 1;
        if (start < n && d[start] == '/') {
            if (nameAt(start + 1, "array", 5) || nameAt(start + 1, "dict", 4))
                --depth;
            continue;
        }
        const qsizetype len = nameAt(start, "array", 5) ? 5 : nameAt(start, "dict", 4) ? 4 : 0;
        if (len == 0)
            continue;
        const char *close = static_cast<const char *>(std::memchr(d + start, '>', size_t(n - start)));
        if (!close)
            return false;
        if (close[-1] != '/' && ++depth > limit)
            return false;
        i = close - d;
    }
    return true;
}

quint64 bigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    for (int k = 0; k < size; ++k)
        v = (v << 8) | p[k];
    return v;
}

// Binary: the longest chain of containers from the top object and the number of
// values the library would build, each object looked at once. The format lets many
// places refer to one object, and the library copies such an object for every
// reference: a few hundred bytes of arrays that each refer twice to the next would
// expand into billions of values. A reference loop or a layout that points outside the
// file is refused too.
bool binaryShapeWithin(const QByteArray &bytes, int depthLimit, quint64 valueLimit)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const quint64 n = quint64(bytes.size());
    if (n < 8 + 32)
        return false;
    const uchar *trailer = d + n - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 objects = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return false;
    if (table < 8 || table >= n - 32 || objects == 0 || top >= objects
        || objects > (n - 32 - table) / quint64(offsetSize) || objects > valueLimit)
        return false;

    // The length that follows an object's marker (its low four bits, or an integer
    // object after them) and where its content starts; false when it cannot be read.
    auto lengthAt = [&](quint64 at, quint64 &count, quint64 &p) {
        count = d[at] & 0xF;
        p = at + 1;
        if (count == 0xF) {
            if (p >= table || (d[p] >> 4) != 0x1 || (d[p] & 0xF) > 3)
                return false;
            const int size = 1 << (d[p] & 0xF);
            if (p + 1 + quint64(size) > table)
                return false;
            count = bigEndian(d + p + 1, size);
            p += 1 + quint64(size);
        }
        return true;
    };
    // Whether an object is a text without a NUL: the library aborts the program on a
    // dictionary key holding one, so such a key makes the file no property list.
    auto isKeyText = [&](quint64 index) {
        const quint64 at = bigEndian(d + table + index * quint64(offsetSize), offsetSize);
        if (at < 8 || at >= table)
            return false;
        const int type = d[at] >> 4;
        quint64 count = 0, p = 0;
        if ((type != 0x5 && type != 0x6) || !lengthAt(at, count, p))
            return false;
        const quint64 unit = type == 0x6 ? 2 : 1;
        if (count > (table - p) / unit)
            return false;
        for (quint64 k = 0; k < count; ++k) {
            if (d[p + k * unit] == 0 && (unit == 1 || d[p + k * unit + 1] == 0))
                return false;
        }
        return true;
    };

    // The references held by one object; false when it cannot be read.
    auto children = [&](quint64 index, std::vector<quint64> &out) {
        out.clear();
        const quint64 at = bigEndian(d + table + index * quint64(offsetSize), offsetSize);
        if (at < 8 || at >= table)
            return false;
        const int type = d[at] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true; // not a container
        quint64 count = 0, p = 0;
        if (!lengthAt(at, count, p))
            return false;
        const quint64 room = (table - p) / quint64(refSize);
        if (count > room || (type == 0xD && count * 2 > room))
            return false;
        const quint64 refs = type == 0xD ? count * 2 : count;
        out.reserve(size_t(refs));
        for (quint64 k = 0; k < refs; ++k) {
            const quint64 ref = bigEndian(d + p + k * quint64(refSize), refSize);
            if (ref >= objects || (type == 0xD && k < count && !isKeyText(ref)))
                return false;
            out.push_back(ref);
        }
        return true;
    };

    struct Shape
    {
        qint32 height = -1; // -1: not yet seen, -2: being looked at
        quint64 values = 0;
    };
    std::vector<Shape> shapes(static_cast<size_t>(objects));
    struct Frame
    {
        quint64 index;
        std::vector<quint64> refs;
        size_t next = 0;
        qint32 height = 0;
        quint64 values = 1;
    };
    std::vector<Frame> stack;
    auto enter = [&](quint64 index) {
        Frame f{index, {}, 0, 0, 1};
        if (!children(index, f.refs))
            return false;
        shapes[size_t(index)].height = -2;
        stack.push_back(std::move(f));
        return true;
    };
    if (!enter(top))
        return false;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next < f.refs.size()) {
            const Shape &child = shapes[size_t(f.refs[f.next++])];
            if (child.height == -2)
                return false; // a loop
            if (child.height >= 0) {
                f.height = std::max(f.height, child.height + 1);
                f.values += child.values;
                if (f.height > depthLimit || f.values > valueLimit)
                    return false;
                continue;
            }
            if (int(stack.size()) > depthLimit || !enter(f.refs[f.next - 1]))
                return false;
            continue;
        }
        const Shape done{f.height, f.values};
        shapes[size_t(f.index)] = done;
        stack.pop_back();
        if (!stack.empty()) {
            Frame &parent = stack.back();
            parent.height = std::max(parent.height, done.height + 1);
            parent.values += done.values;
            if (parent.height > depthLimit || parent.values > valueLimit)
                return false;
        }
    }
    return true;
}

PlistPtr fromVariant(const QVariant &value, int depth)
{
    if (depth > maximumDepth)
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return PlistPtr(plist_new_data(b.constData(), uint64_t(b.size())));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - referenceEpochMs;
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 rest = ms - sec * 1000;
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
            return {};
        return PlistPtr(plist_new_date(int32_t(sec), int32_t(rest * 1000)));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList()) {
            PlistPtr child = fromVariant(item, depth + 1);
            if (!child)
                return {};
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            PlistPtr child = fromVariant(it.value(), depth + 1);
            if (!child)
                return {};
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child.release());
        }
        return dict;
    }
    default:
        if (value.metaType() == QMetaType::fromType<PropertyList::Uid>())
            return PlistPtr(plist_new_uid(value.value<PropertyList::Uid>().value));
        return {};
    }
}

} // namespace

namespace PropertyList {

std::optional<QVariant> parse(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    if (startsWith(bytes, "bplist00")) {
        if (!binaryShapeWithin(bytes, maximumDepth, maximumValues))
            return std::nullopt;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else if (looksLikeXml(bytes)) {
        if (!xmlNestingWithin(bytes, maximumDepth))
            return std::nullopt;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    } else
        return std::nullopt;
    PlistPtr owner(root);
    if (!root)
        return std::nullopt;
    return toVariant(root, 0);
}

std::optional<QVariant> readFile(const QString &path, qint64 cap)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        // A file that grew while being read is still held to the cap.
        if (data.size() > cap) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return parse(data);
}

std::optional<QVariantMap> readDictionary(const QString &path, qint64 cap)
{
    const auto value = readFile(path, cap);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

std::optional<QString> stringValue(const QVariantMap &dictionary, const QString &key)
{
    const auto it = dictionary.constFind(key);
    if (it == dictionary.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

QByteArray encode(const QVariant &value, Format format)
{
    PlistPtr root = fromVariant(value, 0);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    if (format == Format::binary) {
        plist_to_bin(root.get(), &out, &length);
        QByteArray bytes(out, out ? qsizetype(length) : 0);
        plist_to_bin_free(out);
        return bytes;
    }
    plist_to_xml(root.get(), &out, &length);
    QByteArray bytes(out, out ? qsizetype(length) : 0);
    plist_to_xml_free(out);
    return bytes;
}

} // namespace PropertyList
