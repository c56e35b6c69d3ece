// The installed grooming entry points.
#include "pipeline/backlog/backlog_grooming.h"

#include <atomic>

namespace korvane::backlog {
namespace {

using EnqueueGrooming = decltype(GroomingEntryPoints::enqueue);
using ResumeGrooming = decltype(GroomingEntryPoints::resume_after_open);

std::atomic<EnqueueGrooming> installed_enqueue{nullptr};
std::atomic<ResumeGrooming> installed_resume{nullptr};

}  // namespace

void install_grooming_entry_points(GroomingEntryPoints entry_points) {
  installed_enqueue.store(entry_points.enqueue);
  installed_resume.store(entry_points.resume_after_open);
}

void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id) {
  if (const EnqueueGrooming enqueue = installed_enqueue.load()) enqueue(app, item_id);
}

void resume_backlog_grooming(const platform::AppHandlePtr& app) {
  if (const ResumeGrooming resume = installed_resume.load()) resume(app);
}

}  // namespace korvane::backlog
