#pragma once

// HTML's named character references. Internal to the message HTML readers.

#include <QString>
#include <QStringView>

namespace message_html::detail {

// The text a named reference stands for ("hellip;" gives "…", "amp" gives "&"), or
// a null string when HTML names no such reference. The name is given as written
// after the "&", with its ";" when it has one.
QString namedEntity(QStringView name);

// The longest a reference's name is, its ";" included.
inline constexpr qsizetype kMaxEntityName = 32;

}  // namespace message_html::detail
