// What the collaboration set-up says for each reason a readiness check failed.
import type { ReactNode } from "react";
import { CommandBlock } from "./CommandBlock";
import { GIT_DOWNLOAD_HOST } from "./gitDownload";
import type { FailureReason } from "./readinessReport";
import styles from "./CollaborationSetupDialog.module.css";

export type Platform = "macOS" | "Windows" | "Linux";

/** The platform a user agent names; without one, macOS. */
export function platformOf(userAgent: string | undefined | null): Platform {
  if (!userAgent) return "macOS";
  const agent = userAgent.toLowerCase();
  if (agent.includes("mac")) return "macOS";
  if (agent.includes("win")) return "Windows";
  return "Linux";
}

export function gitInstallCommand(platform: Platform): string {
  if (platform === "macOS") return "brew install git";
  if (platform === "Windows") return `download from ${GIT_DOWNLOAD_HOST}`;
  return "sudo apt install git";
}

export interface StepContent {
  heading: string | null;
  body: ReactNode;
}

const list = (...items: ReactNode[]) => (
  <ul className={styles.list}>
    {items.map((item, index) => (
      <li key={index}>{item}</li>
    ))}
  </ul>
);

export function stepContent(reason: FailureReason, platform: Platform): StepContent {
  switch (reason.kind) {
    case "gitNotInstalled":
      return {
        heading: "Install git",
        body: (
          <>
            <p>
              korvane uses git to share your backlog, tasks, and code with your team. We could not find git on your
              machine.
            </p>
            <CommandBlock command={gitInstallCommand(platform)} />
          </>
        ),
      };
    case "gitVersionTooOld":
      return {
        heading: "Update git",
        body: (
          <p>
            korvane needs git <code>{reason.minimum ?? ""}</code> or newer. Your machine has{" "}
            <code>{reason.found ?? ""}</code>.
          </p>
        ),
      };
    case "noRemoteConfigured":
      return {
        heading: "Connect a remote",
        body: (
          <>
            <p>
              This project has no git remote configured. Without one, korvane cannot share your backlog or tasks with
              collaborators.
            </p>
            {list(
              "Connect this project to an existing remote repo (GitHub, GitLab, Bitbucket, self-hosted, etc.)",
              "Create a new repo on your git host and add it as the origin",
              "Continue solo and connect a remote later",
            )}
          </>
        ),
      };
    case "authMissing":
      return {
        heading: "Sign in to your git host",
        body: (
          <p>
            We reached your remote but cannot authenticate as the current builder. Sign in to your git host (GitHub,
            GitLab, Bitbucket, etc.) so korvane can push your changes.
          </p>
        ),
      };
    case "pushDenied":
      return {
        heading: "Push permission",
        body: (
          <p>
            You are signed in, but pushes to this repository are denied. Ask a repo admin to add you as a collaborator,
            or point korvane at a repo where you have push access.
          </p>
        ),
      };
    case "pushAuthMissing":
      return {
        heading: "Set up credentials to publish",
        body: (
          <>
            <p>
              korvane can reach this remote but has no usable credentials to publish your work. Set up any one of the
              options below, then re-check.
            </p>
            {list(
              <>
                Sign in to the GitHub CLI: <code>gh auth login</code>
              </>,
              "Add an SSH key for this remote",
              "Configure a credential helper or token",
            )}
          </>
        ),
      };
    case "ghCliUnavailable":
      return { heading: null, body: null };
    default:
      return { heading: "Sync needs attention", body: <p>korvane could not finish its readiness check.</p> };
  }
}
