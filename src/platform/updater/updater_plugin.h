// The shell's updater plug-in ("plugin:updater|<command>") over the Updater:
// the answers the front end reads and the resource ids that tie a check to
// its download and install.
//
//   check                                   -> {rid, currentVersion, version, date, body, rawJson} or null
//   download {onEvent, rid}                 -> the id of the verified download
//   install {updateRid, bytesRid}           -> null
//   download_and_install {onEvent, rid}     -> null
//
// Progress goes to the channel as {"event": "Started", "data": {"contentLength": n|null}},
// {"event": "Progress", "data": {"chunkLength": n}} and {"event": "Finished"}.
// Every command blocks on the network or the disk: never on the event loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/updater/updater.h"

namespace korvane::updater {

using ChannelSink = std::function<void(const nlohmann::json& message)>;

class UpdaterPlugin {
 public:
  explicit UpdaterPlugin(UpdaterSettings settings) : updater_(std::move(settings)) {}

  // `on_event` receives the progress of download and download_and_install; may be empty.
  Result<nlohmann::json> run(std::string_view command, const nlohmann::json& args, const ChannelSink& on_event);

  // Releases an offer or a download (plugin:resources|close); false when unknown.
  bool close_resource(long long rid);

 private:
  Result<std::shared_ptr<const UpdateOffer>> offer(const nlohmann::json& args, const char* key);
  Result<std::shared_ptr<const VerifiedFile>> download_of(const nlohmann::json& args, const char* key);
  long long keep(std::shared_ptr<const UpdateOffer> offer);
  long long keep(std::shared_ptr<const VerifiedFile> file);

  Updater updater_;
  std::mutex mutex_;
  long long next_rid_ = 1;
  std::map<long long, std::shared_ptr<const UpdateOffer>> offers_;
  std::map<long long, std::shared_ptr<const VerifiedFile>> downloads_;
};

}  // namespace korvane::updater
