/*
 * Describes the table with one type for rows that were read, one for values to be written and one
 * for the schema. Organization always has a member for every column, and std::optional marks those
 * that may be NULL. OrganizationsCompanion wraps each column in a Value, which may also be absent,
 * so a write can name just some of the columns.
 */
#pragma once

// The "organizations" table: one row per server the user has added.

#include "core/utils/ordered_id_set.h"
#include "data/database/sql_value.h"
#include "data/database/value.h"

#include <QString>
#include <QStringList>

#include <optional>

struct Organization {
  qint64 id = 0;
  QString name;
  QString icon;
  QString baseUrl;
  std::optional<QString> meetingUrl;
  OrderedIdSet unreadMessages;
  std::optional<qint64> maxStreamNameLength;
  std::optional<qint64> maxStreamDescriptionLength;
  std::optional<QString> emojiServerUrl;

  static Organization fromRow(const SqlRow& row);

  friend bool operator==(const Organization&, const Organization&) = default;
};

// A nullable column has three states here: absent, present but NULL, and present with a value.
// Passing an empty std::optional is therefore not the same as leaving the column out.
struct OrganizationsCompanion {
  Value<qint64> id;
  Value<QString> name;
  Value<QString> icon;
  Value<QString> baseUrl;
  Value<std::optional<QString>> meetingUrl;
  Value<OrderedIdSet> unreadMessages;
  Value<std::optional<qint64>> maxStreamNameLength;
  Value<std::optional<qint64>> maxStreamDescriptionLength;
  Value<std::optional<QString>> emojiServerUrl;

  static OrganizationsCompanion insert(QString name, QString icon, QString baseUrl,
                                       Value<std::optional<QString>> meetingUrl = {},
                                       Value<OrderedIdSet> unreadMessages = {},
                                       Value<std::optional<qint64>> maxStreamNameLength = {},
                                       Value<std::optional<qint64>> maxStreamDescriptionLength = {},
                                       Value<std::optional<QString>> emojiServerUrl = {});

  static QString tableName();
  static QStringList primaryKey();
  QList<SqlColumnValue> columns() const;
  // Throws InvalidDataException naming the first required column that is absent.
  void validateForInsert() const;
};

struct OrganizationsTable {
  static QString tableName();
  static QString createStatement(const QString& name = tableName());
};
