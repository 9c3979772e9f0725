# Precompiled Qt headers shared by the targets that include Qt heavily.
set(TAVREL_QT_PCH
  <QtCore/QObject>
  <QtCore/QString>
  <QtCore/QStringList>
  <QtCore/QList>
  <QtCore/QHash>
  <QtCore/QVariant>
  <QtCore/QJsonDocument>
  <QtCore/QJsonObject>
  <QtCore/QJsonArray>
  <QtCore/QJsonValue>
  <QtCore/QDateTime>
  <QtCore/QUrl>
  <QtCore/QPointer>
  <QtNetwork/QNetworkAccessManager>
  <QtNetwork/QNetworkReply>
  <QCoro/QCoroTask>
  <memory>
  <optional>
  <functional>
  <vector>
)

function(tavrel_use_pch target)
  target_precompile_headers(${target} PRIVATE ${TAVREL_QT_PCH})
endfunction()
