#include "data/messages/dto/message_narrow_dto.h"

#include <QJsonDocument>

namespace {

QJsonValue operandJson(const NarrowOperand& operand) {
  if (const auto* text = std::get_if<QString>(&operand)) return *text;
  if (const auto* id = std::get_if<qint64>(&operand)) return *id;
  QJsonArray ids;
  for (qint64 id : std::get<QList<qint64>>(operand)) ids.append(id);
  return ids;
}

}  // namespace

QJsonObject MessageNarrowDto::toJson() const {
  return QJsonObject{{QStringLiteral("operator"), operator_}, {QStringLiteral("operand"), operandJson(operand)}};
}

QString MessageNarrowDto::listToJsonText(const QList<MessageNarrowDto>& narrow) {
  // Key order is fixed by hand: QJsonObject would sort "operand" first.
  QByteArray text = "[";
  for (qsizetype i = 0; i < narrow.size(); ++i) {
    if (i > 0) text += ',';
    const QByteArray op = QJsonDocument(QJsonArray{narrow[i].operator_}).toJson(QJsonDocument::Compact);
    const QByteArray operand = QJsonDocument(QJsonArray{operandJson(narrow[i].operand)}).toJson(QJsonDocument::Compact);
    text += "{\"operator\":" + op.mid(1, op.size() - 2) + ",\"operand\":" + operand.mid(1, operand.size() - 2) + '}';
  }
  text += ']';
  return QString::fromUtf8(text);
}
