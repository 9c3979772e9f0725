// A meeting stand-in for the call web view: the page reports the display name
// read from its fragment and the answers to its camera and microphone request
// and to that of an embedded frame served from another origin ("localhost").

#include "router.h"
#include "state.h"

#include <QJsonDocument>
#include <QUrl>

namespace {

// The same server under the name "localhost": another origin for the browser.
QString otherOrigin(const Call& call) {
  QUrl url(call.baseUrl());
  url.setHost(QStringLiteral("localhost"));
  return url.toString(QUrl::RemovePath);
}

// Both pages insert this script. The fetch address has no host, so each page reports to the origin
// it was served from. A refused media request is reported too and still resolves the promise once
// the report is sent, so code chained to askMedia runs after a refusal as well.
const char* const kReportScript = R"(
function report(body) {
  return fetch('/devserver/meet/report', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                          body: JSON.stringify(body)});
}
function askMedia(frame, constraints) {
  if (!navigator.mediaDevices) return report({kind: 'media', frame: frame, granted: false, error: 'unavailable'});
  return navigator.mediaDevices.getUserMedia(constraints).then(
    stream => report({kind: 'media', frame: frame, granted: true, tracks: stream.getTracks().map(t => t.kind).sort()}),
    error => report({kind: 'media', frame: frame, granted: false, error: error.name}));
}
)";

void meetingPage(Call& call) {
  const QString room = QString::fromStdString(call.req.matches[1].str());
  const QString frame = otherOrigin(call) + QStringLiteral("/devserver/meet/frame");
  const QString elsewhere = otherOrigin(call) + QStringLiteral("/devserver/meet/elsewhere");
  // One arg call with several strings fills all the markers and does not rescan inserted text, so
  // a percent sign in an argument is not taken for a marker. The script gets the room as a JSON
  // string literal: the array ["daily"] is serialized and its brackets are cut off. A fragment
  // value that parses as JSON is stored parsed, otherwise as decoded text.
  const QString page = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>%1</title></head>
<body style="margin:0;font-family:sans-serif;background:#1d1f27;color:#f1f3ff">
<div style="padding:16px"><h2 id="name">…</h2><p id="media"></p>
<a id="elsewhere" href="%2" target="_blank" style="color:#9ab">%2</a></div>
<iframe id="frame" src="%3" allow="camera; microphone" style="border:0;width:240px;height:60px"></iframe>
<script>%4
function settings() {
  const out = {};
  for (const part of location.hash.slice(1).split('&')) {
    if (!part) continue;
    const at = part.indexOf('=');
    const key = at < 0 ? part : part.slice(0, at);
    const raw = decodeURIComponent(at < 0 ? '' : part.slice(at + 1));
    try { out[key] = JSON.parse(raw); } catch (e) { out[key] = raw; }
  }
  return out;
}
const s = settings();
const name = s['userInfo.displayName'];
document.getElementById('name').textContent = name === undefined ? '(no name)' : name;
report({kind: 'name', room: %5, name: name === undefined ? null : name, settings: s});
askMedia(false, {video: true, audio: true}).then(() => { document.getElementById('media').textContent = 'media asked'; });
</script></body></html>
)")
                           .arg(room.toHtmlEscaped(), elsewhere, frame, QString::fromLatin1(kReportScript),
                                QString::fromUtf8(QJsonDocument(QJsonArray{room}).toJson(QJsonDocument::Compact))
                                    .mid(1)
                                    .chopped(1));
  call.raw(200, page.toUtf8(), "text/html; charset=utf-8");
}

void framePage(Call& call) {
  // The frame asks for audio only and reports with frame set to true, which tells its answer from
  // the meeting page's.
  const QString page = QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body style="margin:0;color:#9ab;font-family:sans-serif">frame
<script>%1
askMedia(true, {audio: true});
</script></body></html>
)")
                           .arg(QString::fromLatin1(kReportScript));
  call.raw(200, page.toUtf8(), "text/html; charset=utf-8");
}

void elsewherePage(Call& call) {
  call.raw(200, "<!doctype html><html><body>elsewhere</body></html>", "text/html; charset=utf-8");
}

void addReport(Call& call) {
  const QJsonDocument doc = QJsonDocument::fromJson(call.body);
  // Malformed JSON parses to a null document, so this test refuses it along with arrays.
  if (!doc.isObject()) throw ApiError::badRequest(QStringLiteral("A JSON object is needed"));
  QJsonObject report = doc.object();
  // Insert replaces an "origin" the body may carry, so the stored value is the one from the
  // request header.
  report.insert(QStringLiteral("origin"), call.header("Origin"));
  call.state.meetReports.append(report);
  call.success();
}

void listReports(Call& call) { call.success({{QStringLiteral("reports"), call.state.meetReports}}); }

}  // namespace

void registerMeetRoutes(Router& router) {
  router.control(Method::Post, "/meet/report", addReport);
  router.control(Method::Get, "/meet/reports", listReports);
  router.control(Method::Get, "/meet/frame", framePage);
  router.control(Method::Get, "/meet/elsewhere", elsewherePage);
  // This pattern also matches "frame", "reports" and "elsewhere", so it stays behind those fixed
  // paths; a router that takes the first match would otherwise serve the meeting page for them.
  router.control(Method::Get, "/meet/([A-Za-z0-9_.-]+)", meetingPage);
}
