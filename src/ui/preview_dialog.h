#pragma once
// The preview: one picture of the folder as the run would write it, beside
// the original at the same place and scale, with both sizes in pixels and
// bytes. It follows the window's settings as they change; the pictures
// are found, made and decoded on a thread of its own (TNewestJob), so the
// window never waits, and only the newest settings are made.

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion_request.h"
#include "ui/newest_job.h"
#include "ui/preview_view.h"
#include "ui/screen_fit.h"

namespace quorvel::ui {

class TPreviewDialog : public TFittingDialog {
  Q_OBJECT

 public:
  // The request a run would get now (the main window's ReadSettings).
  using TReadRequest = std::function<TConversionRequest()>;

  explicit TPreviewDialog(TReadRequest readRequest, QWidget* parent = nullptr);
  ~TPreviewDialog() override;

  // Something the request is made of may have changed: while shown, the
  // pictures of another folder are found, or the picture chosen is made
  // again, if the request differs from the one last asked for.
  void SettingsChanged();

  // Finding pictures or making one is under way.
  bool Busy() const { return job_.Busy(); }
  // The pictures listed, as the run's walk finds them.
  const QStringList& Pictures() const { return pictures_; }
  // Chooses the picture at path, one of Pictures(); false if it is none.
  bool ChoosePicture(const QString& path);
  // The output's bytes shown, as the run would write them; empty when
  // none is shown.
  const std::vector<std::uint8_t>& OutputBytes() const;
  // The zoom and place both panes show.
  TPreviewZoom& Zoom() { return zoom_; }
  // The request the picture shown was made with.
  const TConversionRequest& ShownRequest() const;

  QComboBox* pictureList;      // "PreviewPictureList"
  QComboBox* zoomList;         // "PreviewZoomList"
  QLabel* statusLabel;         // "PreviewStatusLabel"
  QLabel* originalLabel;       // "PreviewOriginalLabel": sizes of the original
  QLabel* outputLabel;         // "PreviewOutputLabel": sizes of the output
  QLabel* noteLabel;           // "PreviewNoteLabel": damaged, over the size limit, metadata lost
  TPreviewView* originalView;  // "PreviewOriginalView"
  TPreviewView* outputView;    // "PreviewOutputView"

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct TWork;   // what the job thread keeps: its maker, the last original
  struct TShown;  // a preview made, as it is shown

  void AskPictures(const TConversionRequest& request);
  void AskPreview(const TConversionRequest& request);
  // On the job thread: the preview of shown's path and request.
  static void MakeShown(TWork& work, TShown& shown);
  // pictures by their full paths and names from the folder on.
  void ShowPictures(const TConversionRequest& request, QStringList pictures, const QStringList& names);
  QString ChosenPath() const;
  void Show(const std::shared_ptr<const TShown>& shown);
  void ShowNothing(const QString& why);
  // Below the output: what the run would report of it besides.
  void ShowNote(const QString& note);
  void ShowZoom();

  TReadRequest readRequest_;
  TPreviewZoom zoom_;
  QStringList pictures_;
  // What the pictures listed were found for, or are being found for.
  std::string listedFolder_, listedOutputFolder_;
  TFormatSet listedFormats_{};
  bool listed_ = false;
  bool listing_ = false;
  // The picture and request last asked for; shown_ what is shown.
  std::string askedPath_;
  std::unique_ptr<TConversionRequest> askedRequest_;
  std::shared_ptr<const TShown> shown_;
  std::shared_ptr<TWork> work_;  // used by the job thread only
  TNewestJob job_;  // last: its thread ends before the rest goes
};

}  // namespace quorvel::ui
