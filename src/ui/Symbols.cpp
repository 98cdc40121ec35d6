#include "ui/Symbols.h"

#include <QFontDatabase>

namespace {
struct Entry {
    const char *name;
    char32_t codepoint;
};

// Symbol name -> Material Icons code point (the icon's own name in the comment).
const Entry entries[] = {
    {"app.badge", 0xe5c3}, // apps
    {"applescript", 0xe86f}, // code
    {"archivebox", 0xe1a1}, // inventory_2
    {"arrow.clockwise", 0xe5d5}, // refresh
    {"arrow.counterclockwise", 0xe042}, // replay
    {"arrow.down", 0xe5db}, // arrow_downward
    {"arrow.down.circle", 0xf181}, // arrow_circle_down
    {"arrow.down.doc.fill", 0xe2c4}, // file_download
    {"arrow.left.arrow.right", 0xe8d4}, // swap_horiz
    {"arrow.triangle.2.circlepath", 0xe627}, // sync
    {"arrow.triangle.branch", 0xe0b6}, // call_split
    {"arrow.up", 0xe5d8}, // arrow_upward
    {"arrow.up.arrow.down", 0xe8d5}, // swap_vert
    {"arrow.up.circle.fill", 0xf182}, // arrow_circle_up
    {"arrow.uturn.backward", 0xe166}, // undo
    {"battery", 0xe1a4}, // battery_full
    {"battery.100", 0xe1a4}, // battery_full
    {"battery.25", 0xebe0}, // battery_2_bar
    {"bluetooth", 0xe1a7}, // bluetooth
    {"bolt.fill", 0xea0b}, // bolt
    {"bolt.horizontal", 0xea0b}, // bolt
    {"book", 0xea19}, // menu_book
    {"brain", 0xea4a}, // psychology
    {"brain.head.profile", 0xea4a}, // psychology
    {"broom.fill", 0xf0ff}, // cleaning_services
    {"bubble.left.and.bubble.right", 0xe0bf}, // forum
    {"cable.connector", 0xe8be}, // settings_ethernet
    {"calendar", 0xe935}, // calendar_today
    {"camera", 0xe412}, // photo_camera
    {"camera.fill", 0xe412}, // photo_camera
    {"captions.bubble", 0xe01c}, // closed_caption
    {"chart.bar.fill", 0xe26b}, // bar_chart
    {"chart.xyaxis.line", 0xe6e1}, // show_chart
    {"checklist", 0xe6b1}, // checklist
    {"checkmark", 0xe5ca}, // check
    {"checkmark.circle", 0xe92d}, // check_circle_outline
    {"checkmark.circle.fill", 0xe86c}, // check_circle
    {"checkmark.seal", 0xef76}, // verified
    {"checkmark.seal.fill", 0xef76}, // verified
    {"checkmark.shield.fill", 0xe8e8}, // verified_user
    {"chevron.down", 0xe5cf}, // expand_more
    {"chevron.left", 0xe5cb}, // chevron_left
    {"chevron.left.forwardslash.chevron.right", 0xe86f}, // code
    {"chevron.right", 0xe5cc}, // chevron_right
    {"chevron.up", 0xe5ce}, // expand_less
    {"circle", 0xe836}, // radio_button_unchecked
    {"clock", 0xe8b5}, // schedule
    {"clock.arrow.circlepath", 0xe889}, // history
    {"cloud", 0xe2bd}, // cloud
    {"computermouse", 0xe323}, // mouse
    {"cpu", 0xe322}, // memory
    {"cylinder.split.1x2", 0xe1db}, // storage
    {"desktopcomputer", 0xe30c}, // desktop_windows
    {"display", 0xe30b}, // desktop_mac
    {"doc", 0xe24d}, // insert_drive_file
    {"doc.badge.gearshape", 0xe8b9}, // settings_applications
    {"doc.on.doc", 0xe14d}, // content_copy
    {"doc.text", 0xe873}, // description
    {"dot.radiowaves.left.and.right", 0xe51e}, // sensors
    {"envelope", 0xe158}, // mail
    {"exclamationmark.shield.fill", 0xf014}, // gpp_maybe
    {"exclamationmark.triangle", 0xf083}, // warning_amber
    {"exclamationmark.triangle.fill", 0xe002}, // warning
    {"externaldrive", 0xe1e0}, // usb
    {"externaldrive.badge.checkmark", 0xe864}, // backup
    {"eye", 0xe8f4}, // visibility
    {"eye.slash", 0xe8f5}, // visibility_off
    {"figure.run", 0xe566}, // directions_run
    {"figure.wave", 0xea1d}, // emoji_people
    {"film", 0xe02c}, // movie
    {"flame.fill", 0xef55}, // local_fire_department
    {"folder", 0xe2c7}, // folder
    {"folder.badge.minus", 0xeb34}, // folder_delete
    {"folder.badge.person.crop", 0xe2c9}, // folder_shared
    {"folder.badge.plus", 0xe2cc}, // create_new_folder
    {"folder.fill", 0xe2c7}, // folder
    {"gauge.medium", 0xe9e4}, // speed
    {"gauge.with.dots.needle.33percent", 0xe9e4}, // speed
    {"gauge.with.dots.needle.67percent", 0xe9e4}, // speed
    {"gearshape", 0xe8b8}, // settings
    {"gearshape.2", 0xf05e}, // settings_suggest
    {"globe", 0xe80b}, // public
    {"hammer.fill", 0xe869}, // build
    {"headphones", 0xf01f}, // headphones
    {"heart.fill", 0xe87d}, // favorite
    {"hourglass", 0xe88b}, // hourglass_empty
    {"house", 0xe88a}, // home
    {"house.fill", 0xe88a}, // home
    {"info.circle", 0xe88f}, // info_outline
    {"internaldrive", 0xe1db}, // storage
    {"internaldrive.fill", 0xe1db}, // storage
    {"iphone", 0xe325}, // phone_iphone
    {"key", 0xe0da}, // vpn_key
    {"key.fill", 0xe0da}, // vpn_key
    {"keyboard", 0xe312}, // keyboard
    {"line.3.horizontal.decrease.circle", 0xe152}, // filter_list
    {"list.number", 0xe242}, // format_list_numbered
    {"location", 0xe0c8}, // location_on
    {"location.fill", 0xe0c8}, // location_on
    {"lock", 0xe897}, // lock
    {"lock.doc", 0xe63f}, // enhanced_encryption
    {"lock.doc.fill", 0xe63f}, // enhanced_encryption
    {"lock.fill", 0xe897}, // lock
    {"lock.shield", 0xe32a}, // security
    {"lock.shield.fill", 0xe32a}, // security
    {"magnifyingglass", 0xe8b6}, // search
    {"magnifyingglass.circle", 0xf02f}, // manage_search
    {"memorychip", 0xe322}, // memory
    {"mic.fill", 0xe029}, // mic
    {"minus", 0xe15b}, // remove
    {"moon.fill", 0xe51c}, // dark_mode
    {"music.note", 0xe405}, // music_note
    {"music.note.list", 0xe03d}, // queue_music
    {"network", 0xeb2f}, // lan
    {"number", 0xe9ef}, // tag
    {"opticaldisc", 0xe019}, // album
    {"opticaldiscdrive", 0xe019}, // album
    {"pause.circle", 0xe036}, // pause_circle_outline
    {"pause.fill", 0xe034}, // pause
    {"person.crop.circle", 0xe853}, // account_circle
    {"person.crop.circle.badge.questionmark", 0xf106}, // person_search
    {"person.crop.circle.fill", 0xe853}, // account_circle
    {"person.fill.questionmark", 0xf106}, // person_search
    {"photo", 0xe3f4}, // image
    {"photo.fill", 0xe3f4}, // image
    {"photo.on.rectangle.angled", 0xe413}, // photo_library
    {"photo.stack", 0xe3b6}, // collections
    {"pin", 0xf10d}, // push_pin
    {"pin.fill", 0xf10d}, // push_pin
    {"play.fill", 0xe037}, // play_arrow
    {"play.rectangle", 0xf06a}, // smart_display
    {"play.tv", 0xe639}, // live_tv
    {"plus", 0xe145}, // add
    {"power", 0xe8ac}, // power_settings_new
    {"puzzlepiece.extension", 0xe87b}, // extension
    {"questionmark.circle", 0xe8fd}, // help_outline
    {"rectangle.and.hand.point.up.left", 0xe913}, // touch_app
    {"rectangle.compress.vertical", 0xe5d6}, // unfold_less
    {"rectangle.dashed.badge.record", 0xec08}, // screenshot_monitor
    {"rectangle.expand.vertical", 0xe5d7}, // unfold_more
    {"rectangle.stack", 0xe53b}, // layers
    {"return", 0xe31b}, // keyboard_return
    {"scope", 0xe1b3}, // gps_fixed
    {"server.rack", 0xe875}, // dns
    {"shield.lefthalf.filled", 0xe9e0}, // shield
    {"shippingbox", 0xe1a1}, // inventory_2
    {"sidebar.left", 0xe5dc}, // first_page: the sidebar folds away to the left
    {"sidebar.right", 0xe5dd}, // last_page: the sidebar opens out to the right
    {"sparkle", 0xe3e4}, // flare
    {"sparkles", 0xe65f}, // auto_awesome
    {"sparkles.rectangle.stack", 0xe661}, // auto_awesome_motion
    {"speedometer", 0xe9e4}, // speed
    {"square.and.arrow.up", 0xe2c6}, // file_upload
    {"star", 0xe83a}, // star_border
    {"star.fill", 0xe838}, // star
    {"stop.fill", 0xe047}, // stop
    {"storefront", 0xea12}, // storefront
    {"terminal", 0xeb8e}, // terminal
    {"thermometer.high", 0xf076}, // thermostat
    {"thermometer.medium", 0xe1ff}, // device_thermostat
    {"trash", 0xe872}, // delete
    {"tv", 0xe333}, // tv
    {"viewfinder.circle", 0xe3b5}, // center_focus_weak
    {"wave.3.right", 0xe51e}, // sensors
    {"waveform", 0xe1b8}, // graphic_eq
    {"waveform.circle.fill", 0xe1b8}, // graphic_eq
    {"waveform.path.ecg", 0xeaa2}, // monitor_heart
    {"wifi", 0xe63e}, // wifi
    {"wrench.and.screwdriver", 0xf10b}, // handyman
    {"wrench.and.screwdriver.fill", 0xf10b}, // handyman
    {"xmark", 0xe5cd}, // close
    {"xmark.circle", 0xe888}, // highlight_off
    {"xmark.circle.fill", 0xe5c9}, // cancel
};
} // namespace

Symbols &Symbols::shared()
{
    static Symbols *instance = new Symbols();
    return *instance;
}

Symbols *Symbols::create(QQmlEngine *, QJSEngine *)
{
    Symbols *s = &shared();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

QString Symbols::fontPath()
{
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

QString Symbols::fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(fontPath());
        if (id < 0) {
            // Installed under the system's fonts but not loadable from the path: the
            // family may still be known to fontconfig.
            return QFontDatabase::hasFamily(QStringLiteral("Material Icons")) ? QStringLiteral("Material Icons") : QString();
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

const QHash<QString, char32_t> &Symbols::table()
{
    static const QHash<QString, char32_t> map = [] {
        QHash<QString, char32_t> m;
        for (const Entry &e : entries)
            m.insert(QString::fromLatin1(e.name), e.codepoint);
        return m;
    }();
    return map;
}

char32_t Symbols::codepoint(const QString &name) { return table().value(name, 0); }

bool Symbols::has(const QString &name) { return table().contains(name); }

QString Symbols::glyph(const QString &name)
{
    const char32_t cp = codepoint(name);
    if (!cp)
        return {};
    return QString::fromUcs4(&cp, 1);
}

QStringList Symbols::names()
{
    QStringList list = table().keys();
    list.sort();
    return list;
}
