// The library of dictionaries behind the protocol: carries out a session's
// requests with navu's reader. Every request opens the files it needs
// afresh, so a dictionary replaced on disk is seen at once; one that
// cannot be opened is reported and holds no match. Safe to use from
// several threads at once: a request keeps all its state to itself.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "dict/settings.h"
#include "dictd/databases.h"
#include "dictd/request.h"

namespace navu::dictd {

// Where problems with files go (one line, without its line feed). Called
// from the threads requests run on.
using Reporter = std::function<void(std::string_view message)>;

// The reader's settings for a strategy.
Settings settings_for(Strategy strategy);

class DictionaryLibrary final : public Library {
 public:
  DictionaryLibrary(std::vector<DatabaseFile> databases, bool links, Reporter report);
  Answer run(const Request& request) override;

  const std::vector<DatabaseFile>& databases() const { return databases_; }

 private:
  const std::vector<DatabaseFile> databases_;
  const bool links_;
  const Reporter report_;
};

}  // namespace navu::dictd
