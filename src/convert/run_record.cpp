/*
 * Folds the events of a run into its record, one at a time as they are handed to Note. Events
 * about single files mostly go to the end of a list, so these keep the order in which they came,
 * while the events that happen once overwrite a field.
 */
#include "convert/run_record.h"

#include <variant>

namespace quorvel {

// Damaged, replaced, over-limit and metadata-poor pictures are left out because they already count
// in converted: 5 converted, 1 skipped and 2 failed give 8.
int TRunRecord::Done() const { return converted + static_cast<int>(skipped.size() + failed.size()); }

void TRunRecord::Note(const TRunEvent& event) {
  std::visit(TVisitor{
                 [this](const TShowProgress& e) { total = e.total; },
                 // The progress of a file says nothing yet of what became of it.
                 [](const TReportFile&) {},
                 [this](const THideProgress& e) { elapsed = e.elapsed; },
                 [this](const TReportNotRead& e) { notRead = e.counts; },
                 [this](const TReportOutputFolderFailed& e) { outputFolderFailure = e.reason; },
                 [this](const TReportSkipped& e) { skipped.push_back(e); },
                 [this](const TReportFailure& e) { failed.push_back(e); },
                 [this](const TReportWritten&) { ++converted; },
                 [this](const TReportOverSizeLimit& e) { overSizeLimit.push_back(e); },
                 [this](const TReportDamaged& e) { damaged.push_back(e); },
                 [this](const TReportMetadataLost& e) { lostMetadata.push_back(e); },
                 [this](const TReportReplaced& e) { replaced.push_back(e); },
                 [this](const TReportOutputFull& e) { outputFull = e; },
                 [this](const TReportStopped&) { stopped = true; },
             },
             event);
}

}  // namespace quorvel
