// The desktop program: the main window, the hidden progress window, and the
// event loop until the main window closes.

#include <memory>

#include "core/platform/heap.h"
#include "ui/application.h"
#include "ui/form_storage.h"
#include "ui/main_form.h"
#include "ui/progress_form.h"

int main(int argc, char** argv) {
  quorvel::KeepLargeBuffersForReuse();
  quorvel::ui::TQuorvelApplication application(argc, argv);
  const std::unique_ptr<QSettings> settings = quorvel::ui::OpenProgramSettings();
  quorvel::ui::TProgressForm progress;  // hidden until a run shows it
  quorvel::ui::TQuorvelMainForm mainForm(progress, *settings);
  mainForm.show();
  application.exec();
  return 0;
}
