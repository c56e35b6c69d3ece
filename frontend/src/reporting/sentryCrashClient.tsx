// The crash-report client over the Sentry SDK, and its error boundary. This module is
// fetched (from the page's own assets) only when the build names a DSN.
import * as Sentry from "@sentry/react";
import type { ReactNode } from "react";
import type { CrashClient, CrashClientOptions, CrashEvent, CrashLevel } from "./clients";
import { isSessionNotFound } from "./identity";
import { FatalErrorNotice } from "./FatalErrorNotice";
import { replacePaths, scrubText, scrubValue } from "./scrub";

type LogWriter = (message: string, attributes?: Record<string, unknown>) => void;

const LOG_WRITERS: Record<CrashLevel, LogWriter> = {
  fatal: (message, attributes) => Sentry.logger.fatal(message, attributes),
  error: (message, attributes) => Sentry.logger.error(message, attributes),
  warning: (message, attributes) => Sentry.logger.warn(message, attributes),
  info: (message, attributes) => Sentry.logger.info(message, attributes),
  debug: (message, attributes) => Sentry.logger.debug(message, attributes),
  log: (message, attributes) => Sentry.logger.info(message, attributes),
};

/**
 * The SDK records breadcrumbs of its own (console lines, requests, clicks, page changes);
 * they leave the machine with every event, so they are scrubbed like korvane's own. A console
 * breadcrumb keeps its joined text and loses the raw arguments, objects the scrubber cannot see into.
 */
export function scrubBreadcrumb(crumb: Sentry.Breadcrumb): Sentry.Breadcrumb {
  const scrubbed: Sentry.Breadcrumb = { ...crumb };
  if (typeof crumb.message === "string") scrubbed.message = scrubText(crumb.message);
  if (crumb.data !== undefined) {
    const data: Record<string, unknown> = { ...crumb.data };
    if (crumb.category === "console") delete data.arguments;
    scrubbed.data = scrubValue(data) as Record<string, unknown>;
  }
  return scrubbed;
}

type StreamedSpan = Parameters<NonNullable<Sentry.BrowserOptions["beforeSendSpan"]>>[0];

/**
 * The SDK streams every span on its own, with its attributes (korvane's own, addresses, the
 * page's); they leave scrubbed like an event's extra data, and paths leave the span's name.
 */
export function scrubSpan(span: StreamedSpan): StreamedSpan {
  return {
    ...span,
    name: replacePaths(span.name),
    attributes: scrubValue(span.attributes) as StreamedSpan["attributes"],
  };
}

/** The SDK's options for korvane's: replay is never set up, whatever its rates say. */
export function sentryOptions(options: CrashClientOptions): Sentry.BrowserOptions {
  return {
    dsn: options.dsn,
    environment: options.environment,
    release: options.release,
    tracesSampleRate: options.tracesSampleRate,
    replaysSessionSampleRate: options.replaysSessionSampleRate,
    replaysOnErrorSampleRate: options.replaysOnErrorSampleRate,
    integrations: options.browserTracing ? [Sentry.browserTracingIntegration()] : [],
    // The SDK describes a rejection with something other than an error by its keys alone
    // ("Object captured as promise rejection with keys: message"): the reason itself is in the hint.
    beforeSend: (event, hint) =>
      isSessionNotFound(hint?.originalException)
        ? null
        : (options.beforeSend(event as unknown as CrashEvent) as Sentry.ErrorEvent | null),
    beforeSendSpan: scrubSpan,
    beforeBreadcrumb: scrubBreadcrumb,
    // The SDK always sends structured logs; switched off, none leaves.
    beforeSendLog: options.enableLogs ? (log) => log : () => null,
  };
}

export const sentryCrashClient: CrashClient = {
  init(options) {
    Sentry.init(sentryOptions(options));
  },
  captureException(error, context) {
    Sentry.captureException(error, {
      tags: context?.tags,
      extra: context?.extra as Record<string, unknown> | undefined,
      contexts: context?.contexts as Record<string, Record<string, unknown>> | undefined,
    });
  },
  captureMessage(message, { level, tags, extra }) {
    Sentry.captureMessage(message, { level, tags, extra: extra as Record<string, unknown> | undefined });
  },
  addBreadcrumb({ category, message, level, data }) {
    Sentry.addBreadcrumb({ category, message, level, data: data as Record<string, unknown> | undefined });
  },
  log(level, message, attributes) {
    LOG_WRITERS[level](message, attributes);
  },
  setTag(key, value) {
    Sentry.setTag(key, value);
  },
  setUser(user) {
    Sentry.setUser(user);
  },
  startSpan(options, run) {
    return Sentry.startSpan(options, run);
  },
};

/** The outermost boundary when crash reports are sent: the error goes out with its component stack. */
export function CrashReportBoundary({ children }: { children?: ReactNode }) {
  return <Sentry.ErrorBoundary fallback={<FatalErrorNotice />}>{children}</Sentry.ErrorBoundary>;
}
