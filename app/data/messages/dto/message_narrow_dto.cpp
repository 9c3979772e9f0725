/*
 * Writes narrow terms as JSON in the vocabulary the receiving server understands. The list form
 * passes each operator through the level-dependent translation and also adapts one operand,
 * whereas toJson() on a single term writes its words untranslated. Both share one conversion of
 * the operand variant.
 */
#include "data/messages/dto/message_narrow_dto.h"

#include <QJsonDocument>

namespace {

QJsonValue operandJson(const NarrowOperand& operand) {
  if (const auto* text = std::get_if<QString>(&operand)) return *text;
  if (const auto* id = std::get_if<qint64>(&operand)) return *id;
  QJsonArray ids;
  // An empty list still gives an array, [], not null.
  for (qint64 id : std::get<QList<qint64>>(operand)) ids.append(id);
  return ids;
}

}  // namespace

QJsonObject MessageNarrowDto::toJson() const {
  return QJsonObject{{QStringLiteral("operator"), operator_}, {QStringLiteral("operand"), operandJson(operand)}};
}

QString MessageNarrowDto::operatorFor(const QString& word, std::optional<int> featureLevel) {
  if (!featureLevel) return word;
  // The two thresholds apply independently: at level 200 "channel" stays while "dm" stays too, at
  // 100 they become "stream" and "pm-with", and at exactly 250 "channel" is kept.
  if (*featureLevel < kChannelOperator) {
    if (word == QLatin1String("channel")) return QStringLiteral("stream");
    if (word == QLatin1String("channels")) return QStringLiteral("streams");
  }
  if (*featureLevel < kDmOperator && word == QLatin1String("dm")) return QStringLiteral("pm-with");
  return word;
}

QString MessageNarrowDto::listToJsonText(const QList<MessageNarrowDto>& narrow, std::optional<int> featureLevel) {
  // Key order is fixed by hand: QJsonObject would sort "operand" first.
  QByteArray text = "[";
  for (qsizetype i = 0; i < narrow.size(); ++i) {
    if (i > 0) text += ',';
    const QString word = operatorFor(narrow[i].operator_, featureLevel);
    // "is:dm" was "is:private" before the "dm" words.
    const bool privateFilter = featureLevel && *featureLevel < kDmOperator && word == QLatin1String("is") &&
                               narrow[i].operand == NarrowOperand(QStringLiteral("dm"));
    // A JSON document's root is an array or object, so the lone value is wrapped in an array and
    // the brackets cut off below: ["dm"] becomes "dm", with quotes and escapes done by Qt.
    const QByteArray op = QJsonDocument(QJsonArray{word}).toJson(QJsonDocument::Compact);
    // The conditional yields a temporary, which this const reference keeps alive until the end of
    // the iteration.
    const NarrowOperand& value = privateFilter ? NarrowOperand(QStringLiteral("private")) : narrow[i].operand;
    const QByteArray operand = QJsonDocument(QJsonArray{operandJson(value)}).toJson(QJsonDocument::Compact);
    text += "{\"operator\":" + op.mid(1, op.size() - 2) + ",\"operand\":" + operand.mid(1, operand.size() - 2) + '}';
  }
  text += ']';
  return QString::fromUtf8(text);
}
