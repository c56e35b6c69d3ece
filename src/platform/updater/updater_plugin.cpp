// The updater plug-in's commands and resources.
#include "platform/updater/updater_plugin.h"

namespace korvane::updater {
namespace {

using json = nlohmann::json;

// Runs the updater commands and carries their results from one call to the next by resource id. A
// check stores its offer, a download looks that offer up and stores the verified file, and an
// install looks up both. The mutex covers only the map accesses, so close_resource can run while a
// command is busy with the network or the disk.
DownloadEvents channel_events(const ChannelSink& on_event) {
  DownloadEvents events;
  // Without a sink the callbacks stay empty; Updater::download tests finished before calling it.
  if (!on_event) return events;
  events.started = [on_event](std::optional<std::uint64_t> length) {
    on_event({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
  };
  events.progress = [on_event](std::size_t chunk) {
    on_event({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
  events.finished = [on_event] { on_event({{"event", "Finished"}}); };
  return events;
}

// A missing key, a string or a fraction such as 3.0 is refused. When args is not an object, find
// gives end() and the same message results.
Result<long long> rid_arg(const json& args, const char* key) {
  auto found = args.find(key);
  if (found == args.end() || !found->is_number_integer())
    return fail(std::string("invalid args for the updater: ") + key + " must be a resource id");
  return found->get<long long>();
}

json metadata(long long rid, const std::string& running, const UpdateOffer& offer) {
  const UpdateManifest& manifest = offer.manifest;
  return {{"rid", rid},
          {"currentVersion", running},
          {"version", manifest.version},
          {"date", manifest.date ? json(*manifest.date) : json(nullptr)},
          {"body", manifest.notes ? json(*manifest.notes) : json(nullptr)},
          {"rawJson", manifest.raw}};
}

}  // namespace

long long UpdaterPlugin::keep(std::shared_ptr<const UpdateOffer> offer) {
  std::lock_guard held(mutex_);
  // Both keep overloads draw from this one counter, so an offer and a download never share an id.
  const long long rid = next_rid_++;
  offers_[rid] = std::move(offer);
  return rid;
}

long long UpdaterPlugin::keep(std::shared_ptr<const VerifiedFile> file) {
  std::lock_guard held(mutex_);
  const long long rid = next_rid_++;
  downloads_[rid] = std::move(file);
  return rid;
}

// The caller gets shared ownership, so an offer closed during its download stays alive until the
// command ends.
Result<std::shared_ptr<const UpdateOffer>> UpdaterPlugin::offer(const json& args, const char* key) {
  const long long rid = KORVANE_TRY(rid_arg(args, key));
  std::lock_guard held(mutex_);
  auto found = offers_.find(rid);
  if (found == offers_.end()) return fail("No update is known with resource id " + std::to_string(rid));
  return found->second;
}

Result<std::shared_ptr<const VerifiedFile>> UpdaterPlugin::download_of(const json& args, const char* key) {
  const long long rid = KORVANE_TRY(rid_arg(args, key));
  std::lock_guard held(mutex_);
  auto found = downloads_.find(rid);
  if (found == downloads_.end()) return fail("No downloaded update is known with resource id " + std::to_string(rid));
  return found->second;
}

bool UpdaterPlugin::close_resource(long long rid) {
  std::lock_guard held(mutex_);
  return offers_.erase(rid) + downloads_.erase(rid) > 0;
}

Result<json> UpdaterPlugin::run(std::string_view command, const json& args, const ChannelSink& on_event) {
  if (!updater_.enabled()) return fail(kUpdatesOff);
  if (command == "check") {
    auto found = KORVANE_TRY(updater_.check());
    // Being up to date is a success with a null answer, not a failure.
    if (!found) return json(nullptr);
    // This pointer keeps the offer readable for the answer even if another thread closes the id
    // right after keep returns.
    auto kept = std::make_shared<const UpdateOffer>(std::move(*found));
    const long long rid = keep(kept);
    return metadata(rid, updater_.settings().running_version, *kept);
  }
  if (command == "download") {
    auto offered = KORVANE_TRY(offer(args, "rid"));
    auto file = KORVANE_TRY(updater_.download(*offered, channel_events(on_event)));
    return json(keep(std::make_shared<const VerifiedFile>(std::move(file))));
  }
  // The offer is looked up only to require that it is still held; its content is not used.
  if (command == "install") {
    (void)KORVANE_TRY(offer(args, "updateRid"));
    auto file = KORVANE_TRY(download_of(args, "bytesRid"));
    // A failed install returns here, before the close below, so the same bytesRid can be tried
    // again.
    KORVANE_TRY(updater_.install(*file));
    // Installed once: the bytes are not kept for a second time.
    close_resource(args["bytesRid"].get<long long>());
    return json(nullptr);
  }
  // The file stays local and gets no id, so trying again after a failed install means a new
  // download.
  if (command == "download_and_install") {
    auto offered = KORVANE_TRY(offer(args, "rid"));
    auto file = KORVANE_TRY(updater_.download(*offered, channel_events(on_event)));
    KORVANE_TRY(updater_.install(file));
    return json(nullptr);
  }
  return fail("Command plugin:updater|" + std::string(command) + " not found");
}

}  // namespace korvane::updater
