#pragma once

#include <QString>
#include <optional>

// The masked form of a network address: only its first part stays readable.
//   absent or empty        "—"
//   IPv6 starting "::"     "::••••"   (also IPv4-mapped "::ffff:a.b.c.d")
//   other IPv6             first two non-empty groups, then ":••••"
//   IPv4 with four parts   first two parts, then ".••.••"
//   anything else          "••••"
QString maskedAddressText(const std::optional<QString> &address);

// What the address view shows: the address itself (or "—" when absent) when it is
// revealed, else its masked form.
QString shownAddressText(const std::optional<QString> &address, bool hidden);
