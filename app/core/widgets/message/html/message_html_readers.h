#pragma once

// The readers that share one bounded parse of a message with its blocks: the
// chat list's first line and the screen reader's text. Internal to the message
// HTML readers.

#include <QList>
#include <QLocale>
#include <QString>

#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_spoken_text.h"

namespace message_html::detail {

// The first line of the parsed message.
QList<PreviewRun> previewRunsOf(const BoundedParse& parse, const QLocale& locale);

// What a screen reader says of the parsed message, its words as marks that
// `withWords` fills in; a cut message ends with "…".
QString spokenTextOf(const BoundedParse& parse, const QLocale& locale);
QString withWords(const QString& spoken, const SpokenWords& words);
// The mark a spoken text holds for the word for a spoiler.
QChar spokenSpoilerMark();
// The first line a screen reader says of the message's summary (see summaryNodes).
QString spokenSummaryOf(const BoundedParse& parse, const QLocale& locale);

}  // namespace message_html::detail
