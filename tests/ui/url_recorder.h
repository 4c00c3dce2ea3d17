#pragma once
// Stands in for the file manager: the addresses the program asked
// QDesktopServices to open, while it is installed for "file".

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace quorvel::ui {

class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

}  // namespace quorvel::ui
