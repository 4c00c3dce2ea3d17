#include "resample/contributors.h"

#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "core/errors.h"
#include "resample/contributor_formula.h"
#include "resample/prepared_table.h"

namespace quorvel {
namespace {

// A cache record: the table and its prepared form, built together.
struct TCachedTables {
  TContributorTable table;
  TPreparedTable prepared;
};
using TablesPointer = std::shared_ptr<const TCachedTables>;

struct TCachedContributorTable {
  std::int32_t SourceSize;
  std::int32_t TargetSize;
  // Ready once the building thread has finished; holds its failure then.
  std::shared_future<TablesPointer> Tables;
  std::uint64_t Build;  // tells apart records of one pair made by different builds
};

// Most recently used first. A record is added before its tables are built,
// so that a second caller of the same pair waits for that build instead of
// making its own, while callers of other pairs only take the lock for the
// lookup. Constant-initialised, so usable from the very first call on, from
// any thread.
std::mutex ContributorTableLock;
std::uint64_t LastBuild = 0;  // guarded by ContributorTableLock
std::list<TCachedContributorTable>& ContributorTableCache() {
  // Never destroyed: worker threads may still look tables up while the
  // program ends.
  static auto* cache = new std::list<TCachedContributorTable>;
  return *cache;
}

TablesPointer GetTables(std::int32_t sourceLength, std::int32_t targetLength) {
  if (sourceLength < 1 || targetLength < 1) {
    throw EInvalidGraphicOperation("Contributor table: source length " +
                                   std::to_string(sourceLength) + " and target length " +
                                   std::to_string(targetLength) + " must both be at least 1");
  }
  std::optional<std::promise<TablesPointer>> promise;
  std::shared_future<TablesPointer> tables;
  std::uint64_t build = 0;
  {
    std::lock_guard<std::mutex> guard(ContributorTableLock);
    auto& cache = ContributorTableCache();
    for (auto record = cache.begin(); record != cache.end(); ++record) {
      if (record->SourceSize == sourceLength && record->TargetSize == targetLength) {
        cache.splice(cache.begin(), cache, record);
        tables = record->Tables;
        break;
      }
    }
    if (!tables.valid()) {
      promise.emplace();
      tables = promise->get_future().share();
      build = ++LastBuild;
      cache.push_front({sourceLength, targetLength, tables, build});
      // A record dropped while its build runs still hands the tables to the
      // callers already waiting for them.
      while (cache.size() > static_cast<std::size_t>(kContributorCacheEntries)) cache.pop_back();
    }
  }
  if (promise) {
    try {
      auto built = std::make_shared<TCachedTables>();
      built->table = BuildContributorTable<TExtended>(sourceLength, targetLength);
      built->prepared = PrepareTable(built->table, sourceLength);
      promise->set_value(std::move(built));
    } catch (...) {
      {
        // Not kept: the next caller of the pair tries again.
        std::lock_guard<std::mutex> guard(ContributorTableLock);
        ContributorTableCache().remove_if(
            [&](const TCachedContributorTable& record) { return record.Build == build; });
      }
      promise->set_exception(std::current_exception());
    }
  }
  // Waits for a build on another thread; rethrows a build's failure.
  return tables.get();
}

}  // namespace

std::shared_ptr<const TContributorTable> GetContributorTable(std::int32_t sourceLength,
                                                             std::int32_t targetLength) {
  TablesPointer tables = GetTables(sourceLength, targetLength);
  const TContributorTable* table = &tables->table;
  return {std::move(tables), table};
}

std::shared_ptr<const TPreparedTable> GetPreparedTable(std::int32_t sourceLength,
                                                       std::int32_t targetLength) {
  TablesPointer tables = GetTables(sourceLength, targetLength);
  const TPreparedTable* prepared = &tables->prepared;
  return {std::move(tables), prepared};
}

}  // namespace quorvel
