#include "core/widgets/message/message_html_limits.h"

namespace message_html {

QByteArray boundedInput(const QString& html) {
  QByteArray bytes = html.toUtf8();
  if (bytes.size() > kMaxHtmlBytes) bytes.truncate(kMaxHtmlBytes);
  int tags = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '<' && ++tags > kMaxTags) {
      bytes.truncate(i);
      break;
    }
  }
  return bytes;
}

}  // namespace message_html
