#include "resample/contributors.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <string>

#include "core/errors.h"
#include "resample/prepared_table.h"

namespace quorvel {
namespace {

// The weights must match the reference arithmetic bit for bit: the kernel
// and the products are evaluated with a 64-bit significand (the x87
// extended format), and the named intermediate values are rounded to single
// precision. On x86 with GCC or Clang long double is exactly that format;
// where it is not (MSVC, most other processors) the build stops here rather
// than make other weights.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the filter weights need the x87 extended format for long double");
using Extended = long double;

// Rounds to IEEE single precision, nearest with ties to even.
Extended Single(Extended value) { return static_cast<float>(value); }

// Mitchell-Netravali cubic with B = C = 1/3, for a distance 0 <= x < 2.
// The constants are the nearest extended values; the order of evaluation
// is part of the result.
Extended MitchellWeight(Extended x) {
  if (x < 1) {
    return ((7.0L / 6.0L * x - 2) * x * x) + 8.0L / 9.0L;
  }
  return (((-7.0L / 18.0L * x + 2) * x - 10.0L / 3.0L) * x) + 16.0L / 9.0L;
}

// Weights go to integers rounding to nearest, ties to even (the default
// rounding mode, which nothing in the program changes).
std::int32_t ToFixed(Extended value) { return static_cast<std::int32_t>(std::lrint(value)); }

// Reflects a position into 0..length-1: about pixel 0 without repeating it
// on the left, about the border repeating the last pixel on the right. The
// reflection alone can still miss the source (lengths of 1, or a shrink to 2
// whose window reaches one past the far edge), so the result is clamped.
std::int32_t Mirror(std::int64_t position, std::int64_t length) {
  if (position < 0) {
    position = -position;
  } else if (position >= length) {
    position = 2 * length - position - 1;
  }
  if (position < 0) position = 0;
  if (position > length - 1) position = length - 1;
  return static_cast<std::int32_t>(position);
}

TContributorTable BuildTable(std::int64_t n, std::int64_t m) {
  TContributorTable table(static_cast<std::size_t>(m));
  if (m < n) {
    const Extended scale = Single(static_cast<Extended>(m) / n);
    const std::size_t room = static_cast<std::size_t>(4 * n / m + 1);
    for (std::int64_t i = 0; i < m; ++i) {
      TContributorList& list = table[static_cast<std::size_t>(i)];
      list.Items.resize(room);
      // Window bounds in 64 bits; for lengths whose products fit in 32 bits
      // they are the same as the 32-bit ones.
      const std::int64_t first = ((i - 2) * n - m + 1) / m;
      const std::int64_t last = ((i + 2) * n + m - 1) / m;
      std::int32_t count = 0;
      for (std::int64_t j = first; j <= last; ++j) {
        const Extended x = Single(std::fabs(static_cast<Extended>(i) - j * scale));
        if (x >= 2) continue;
        list.Items[static_cast<std::size_t>(count)] = {Mirror(j, n),
                                                       ToFixed(MitchellWeight(x) * scale * 65536)};
        ++count;
      }
      list.LastIndex = count - 1;
    }
  } else {
    const Extended scale = Single(static_cast<Extended>(n) / m);
    for (std::int64_t i = 0; i < m; ++i) {
      TContributorList& list = table[static_cast<std::size_t>(i)];
      list.Items.resize(5);
      const Extended centre = Single(i * scale);
      const std::int64_t first = (i * n - 3 * m + 1) / m;
      const std::int64_t last = (i * n + 3 * m - 1) / m;
      std::int32_t count = 0;
      for (std::int64_t j = first; j <= last; ++j) {
        const Extended x = Single(std::fabs(centre - j));
        if (x >= 2) continue;
        list.Items[static_cast<std::size_t>(count)] = {Mirror(j, n),
                                                       ToFixed(MitchellWeight(x) * 65536)};
        ++count;
      }
      list.LastIndex = count - 1;
    }
  }
  return table;
}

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
      built->table = BuildTable(sourceLength, targetLength);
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
