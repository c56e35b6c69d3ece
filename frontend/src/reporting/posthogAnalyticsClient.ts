// The analytics client over posthog-js, in the package's build that has no script loader,
// with the session recorder bundled from the package itself: no code is ever fetched from the
// service. This module is fetched (from the page's own assets) only when the build names an
// analytics host and key.
import posthog, { type CaptureResult, type PostHogConfig } from "posthog-js/no-external";
import "posthog-js/dist/posthog-recorder";
import type { AnalyticsClient, AnalyticsClientOptions } from "./clients";

/** posthog-js's settings for korvane's options, and the switches that keep it to them. */
export function posthogConfig(options: AnalyticsClientOptions, client: AnalyticsClient): Partial<PostHogConfig> {
  return {
    api_host: options.api_host,
    autocapture: options.autocapture,
    capture_pageview: options.capture_pageview,
    capture_pageleave: options.capture_pageleave,
    disable_session_recording: options.disable_session_recording,
    persistence: options.persistence,
    bootstrap: { ...options.bootstrap },
    before_send: (event: CaptureResult) => options.before_send(event) as CaptureResult | null,
    session_recording: {
      ...options.session_recording,
      captureCanvas: { ...options.session_recording.captureCanvas },
      // A request's headers and body can carry tokens and file contents: never recorded, whatever
      // the service's settings say (the switch given here wins over theirs).
      recordHeaders: false,
      recordBody: false,
    },
    loaded: () => options.loaded(client),
    // Nothing that runs code from the service: no scripts, site apps, surveys, tours, chat or experiments.
    disable_external_dependency_loading: true,
    opt_in_site_apps: false,
    disable_surveys: true,
    disable_product_tours: true,
    disable_conversations: true,
    disable_web_experiments: true,
    advanced_disable_feature_flags: true,
    // Only what korvane captures itself: the service's remote settings cannot switch on more.
    capture_exceptions: false,
    capture_performance: false,
    capture_dead_clicks: false,
    capture_heatmaps: false,
    rageclick: false,
    enable_recording_console_log: false,
  };
}

export const posthogAnalyticsClient: AnalyticsClient = {
  init(key, options) {
    posthog.init(key, posthogConfig(options, posthogAnalyticsClient));
  },
  identify(distinctId) {
    posthog.identify(distinctId);
  },
  capture(event, properties) {
    posthog.capture(event, properties);
  },
  startSessionRecording() {
    posthog.startSessionRecording();
  },
  stopSessionRecording() {
    posthog.stopSessionRecording();
  },
  get_distinct_id() {
    return posthog.get_distinct_id();
  },
  get_session_id() {
    return posthog.get_session_id() || undefined;
  },
};
