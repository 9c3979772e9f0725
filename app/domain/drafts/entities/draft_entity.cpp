/*
 * Decides whether a draft belongs to a conversation by comparing its recipients and, for channels,
 * its topic. Neither check reads draft.type, so the caller has to know which kind of ids `to`
 * holds.
 */
#include "domain/drafts/entities/draft_entity.h"

#include <QSet>

bool DraftEntityMatcher::matchesChannel(const DraftEntity& draft, qint64 channelId,
                                        const std::optional<QString>& topic) {
  if (draft.to != QList<qint64>{channelId}) return false;
  // Without a topic any draft of the channel matches; a given empty topic matches only drafts
  // whose topic is empty.
  return !topic || draft.topic == *topic;
}

bool DraftEntityMatcher::matchesUsers(const DraftEntity& draft, const QList<qint64>& userIds) {
  // As sets, [3, 5, 5] and [5, 3] are equal, and so are two empty lists.
  return QSet<qint64>(draft.to.begin(), draft.to.end()) == QSet<qint64>(userIds.begin(), userIds.end());
}
