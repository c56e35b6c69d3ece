// The bridge's self-test, run in the loaded page when KORVANE_BRIDGE_SELFTEST=1
// (the window smoke test): it speaks the page protocol itself, next to the
// page's own bridge, and reports what it saw through korvane_diagnostic_report.
#pragma once

namespace korvane::platform {

// Drives the loaded page through one ordered async run, gathering answers in `report`. Each `call`
// parks its promise in `waiting` under its id, and the replaced `receive` settles it when that id
// comes back. Earlier results gate later walks: only a `completion` of "merge" starts the road,
// and only "answered" dialogs start the settings, capture and typing checks. The listen call must
// precede `korvane_diagnostic`, since `report.event` awaits that event without limit. The report
// is posted before the location changes, because a navigation that went through would unload the
// script. The text must never contain the raw string's closing delimiter.
inline constexpr const char* kBridgeSelfTestScript = R"JS(
(async function () {
  const ipc = window.__KORVANE_BRIDGE__;
  const report = { token: !!ipc, origin: location.origin, secure: window.isSecureContext,
                   uuid: typeof crypto.randomUUID === "function" };
  if (!ipc) { console.error("no bridge in the page"); return; }
  const waiting = new Map();
  let sawEvent;
  const event = new Promise((resolve) => { sawEvent = resolve; });
  // The page's bridge takes over `receive` at the page's first call, which a busy machine may
  // put long after the load: whatever `receive` is set, whenever, is kept behind this one, so
  // the self-test's replies are taken out first and the rest reach the page's own.
  let pageReceive = ipc.receive.bind(ipc);
  const receive = function (items) {
    const rest = [];
    for (const item of items) {
      if (waiting.has(item.id)) {
        const entry = waiting.get(item.id);
        waiting.delete(item.id);
        item.ok ? entry.resolve(item.value) : entry.reject(item.error);
      } else {
        if (item.event === "korvane:diagnostic") sawEvent(item.payload);
        rest.push(item);
      }
    }
    if (rest.length) pageReceive(rest);
  };
  Object.defineProperty(ipc, "receive", {
    configurable: true, enumerable: true, get: () => receive, set: (own) => { pageReceive = own; } });
  // Ids far above the page's own, so the two never meet.
  let next = 1000000000;
  const call = (cmd, args, token) => new Promise((resolve, reject) => {
    const id = ++next;
    console.log("[self-test] call " + id + " " + cmd);
    waiting.set(id, { resolve, reject });
    window.webkit.messageHandlers.korvane.postMessage(
      { token: token === undefined ? ipc.token : token, id, cmd, args: JSON.stringify(args) });
  });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // A wait ends at its event, never at a time: a busy machine only makes it longer. Past the time
  // it is expected within, it says once what it still waits for, so that a run the smoke test
  // ends names the wait it hung in.
  const overdue = (what, ms) => console.log("[self-test] still waiting after " + ms + " ms for " + String(what).slice(0, 200));
  const waitFor = async (find, ms) => {
    for (let waited = 0; ; waited += 50) {
      const found = find();
      if (found) return found;
      if (waited === ms) overdue(find, ms);
      await sleep(50);
    }
  };
  // Where the app settled: the view it shows and, on the main view, its workspace frame.
  const settledView = () => document.querySelector('[data-testid^="view-"]:not([data-testid="view-loading"])');
  report.view = (await waitFor(settledView, 10000)).getAttribute("data-testid");
  if (report.view === "view-main") await waitFor(() => document.querySelector('[data-testid="workspace-frame"]'), 2000);
  report.workspace_frame = !!document.querySelector('[data-testid="workspace-frame"]');
  // The builder's road in this window, by clicks alone (the smoke test puts a stand-in agent CLI
  // on PATH, scripted per role): a task created with the new-task dialog, its scope agent's
  // question answered and both scope passes approved, its one phase approved with the diff
  // shown, the review's claims confirmed and approved, and the task completed by merge. Each
  // stage logs a line the smoke test takes a screenshot at.
  const named = (root, name) => [...(root?.querySelectorAll("button") ?? [])].find(
    (button) => !button.disabled && ((button.getAttribute("aria-label") ?? "").trim() === name || button.textContent.trim() === name));
  const startingWith = (root, prefix) => [...(root?.querySelectorAll("button") ?? [])].find(
    (button) => !button.disabled && button.textContent.trim().startsWith(prefix));
  const says = (root, text) => (root?.textContent ?? "").includes(text);
  const type = (field, value) => {
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const shot = async (name) => { console.log("[self-test] window shot " + name); await sleep(1500); };
  const stageOf = async (id) => (await call("read_task", { id }).catch(() => null)) ?? {};
  const until = async (check, ms) => {
    for (let waited = 0, told = false; ; waited += 200) {
      if (await check()) return true;
      if (!told && waited >= ms) { told = true; overdue(check, ms); }
      await sleep(200);
    }
  };
  // A fresh repository's onboarding by clicks: the setting-up view checks the agent CLI, sets the
  // project up and studies it in the background; Continue leads to the first-task view, whose
  // written task opens on the main view with its scope agent starting.
  async function walkOnboarding() {
    const view = () => settledView()?.getAttribute("data-testid");
    if (view() !== "view-setting-up") return "not on the setting-up view: " + view();
    await shot("setting-up");
    // Continue unlocks, or the readiness panel answers with what blocks it (which ends the walk).
    const blocked = () => settledView()?.querySelector('[data-testid="claude-readiness"] [data-block]');
    const onward = await waitFor(() => named(settledView(), "Continue to korvane") || blocked(), 90000);
    if (blocked()) return "Continue is blocked: " + blocked().textContent;
    onward.click();
    await waitFor(() => view() === "view-first-task", 15000);
    const field = await waitFor(() => settledView()?.querySelector('textarea[aria-label="Describe your task"]'), 5000);
    type(field, "Say hello from the first task.");
    await shot("first-task");
    (await waitFor(() => named(settledView(), "Start my task"), 5000)).click();
    await waitFor(() => view() === "view-main" && document.querySelector('[data-testid="workspace-frame"]'), 30000);
    await until(async () => (await call("list_pty_sessions", {}).catch(() => []))
      .some((session) => session.stage === "scope" && session.status === "running"), 30000);
    return "first-task-started";
  }
  // Onboarding a project with a remote chooses pull requests for finished work; the road below
  // completes its task by merge, chosen by clicks in the settings overlay's Git sync section.
  async function chooseMergeInSettings() {
    (await waitFor(() => document.querySelector('button[aria-label^="Project root: "]'), 5000)).click();
    (await waitFor(() => document.getElementById("settings-tab-sync"), 5000)).click();
    (await waitFor(() => [...document.querySelectorAll('#settings-panel-sync input[type="radio"]')]
      .find((input) => !input.disabled && input.closest("label")?.textContent.includes("Merge automatically")), 10000)).click();
    await until(async () => (await call("read_config", {}).catch(() => null))?.defaults?.completionMode === "merge", 10000);
    named(document, "Close settings")?.click();
    await waitFor(() => !document.getElementById("settings-tab-sync"), 5000);
    return "merge";
  }
  async function walkTheRoad() {
    (await waitFor(() => named(document.querySelector('[data-testid="sidebar"]'), "New task"), 15000)).click();
    const dialog = await waitFor(() => document.querySelector('dialog[aria-label="Create task"]'), 5000);
    const field = await waitFor(() => dialog.querySelector("textarea"), 5000);
    type(field, "Greet the builder by name. The greeting names whoever runs it.");
    (await waitFor(() => named(dialog, "Create"), 5000)).click();
    let task = null;
    await until(async () => {
      task = (await call("list_tasks", {}).catch(() => [])).find((listed) => String(listed.title).startsWith("Greet the builder by name.")) ?? null;
      return task !== null;
    }, 15000);
    const content = () => document.querySelector('[data-testid="task-tab-content"][data-task-id="' + task.id + '"]');
    const pane = (stage) => content()?.querySelector('[data-testid="stage-pane"][data-stage="' + stage + '"]');

    // Scope: the agent starts with the new task; its question is answered and the intent approved.
    (await waitFor(() => named(pane("scope"), "Agree"), 30000)).click();
    await waitFor(() => says(pane("scope"), "1 of 2 answered"), 10000);
    await shot("scope");
    (await waitFor(() => named(pane("scope"), "Approve Initial Scope"), 10000)).click();
    const full = await waitFor(() => named(pane("scope"), "Approve Scope"), 30000);
    await shot("scope-full");
    full.click();
    await until(async () => (await stageOf(task.id)).stage === "implementation", 30000);

    // Implementation: the phase's change is shown, then the phase approved into review.
    const approvePhase = await waitFor(() => startingWith(pane("implementation")?.querySelector('[data-testid="phase-approval-bar"]'), "Approve and start"), 45000);
    const changes = [...pane("implementation").querySelectorAll('[role="tab"]')].find((tab) => tab.textContent.trim().startsWith("Changes"));
    if (!changes) return "no Changes tab";
    changes.click();
    const diffShown = () => {
      const panel = pane("implementation")?.querySelector("#intel-panel-changes");
      return says(panel, "src/greeting.txt") && !says(panel, "Loading changes");
    };
    await waitFor(diffShown, 15000);
    await sleep(500);
    if (!diffShown()) return "the diff did not stay shown";
    await shot("implementation");
    approvePhase.click();
    await until(async () => (await stageOf(task.id)).stage === "review", 30000);

    // Review: the report read, every claim confirmed, the review approved into release.
    await waitFor(() => pane("review")?.querySelector('[data-testid="review-report"]') && named(content(), "Approve Review"), 45000);
    await shot("review");
    named(content(), "Approve Review").click();
    // The report asks for a change, so its claims are confirmed before the approval.
    const claims = await waitFor(() => document.querySelector('dialog[aria-label="Confirm review claims"]'), 5000);
    for (const box of claims.querySelectorAll('input[type="checkbox"]')) if (!box.checked) box.click();
    (await waitFor(() => named(claims, "Approve Review"), 5000)).click();
    await until(async () => (await stageOf(task.id)).stage === "release", 30000);

    // Release: the notes shown, the task completed by merge.
    const complete = await waitFor(() => says(pane("release")?.querySelector('[data-testid="release-notes"]'), "A greeting for the command line") && named(content(), "Complete Task"), 45000);
    await shot("release");
    complete.click();
    await until(async () => (await stageOf(task.id)).status === "completed", 60000);
    await waitFor(() => content()?.querySelector('[data-testid="completion-view"]'), 15000);
    await shot("completed");
    return "merged";
  }
  // A task whose agent this page did not start from its card (started by a command, as
  // another window would): opened from the sidebar, its pane binds to the live session and
  // its terminal shows the agent's output, with no Start offered.
  async function openARunningTask() {
    let task;
    try { task = await call("create_task", { title: "Window live agent" }); } catch (error) { return "create_task: " + error; }
    let started;
    try { started = await call("start_stage_agent", { taskId: task.id, stage: "scope", mode: null, resumeSessionId: null }); }
    catch (error) { return "start_stage_agent: " + error; }
    const row = () => document.querySelector('[data-testid="sidebar"] [data-task-id="' + task.id + '"]');
    (await waitFor(row, 15000)).click();
    const content = () => document.querySelector('[data-testid="task-tab-content"][data-task-id="' + task.id + '"]');
    await waitFor(() => content()?.querySelector('[data-session="' + started.sessionId + '"]'), 15000);
    // The widget's own buffer: the rows are drawn on a canvas when the accelerated renderer runs.
    const shown = () => {
      const terminal = window.__korvane_terminal_pool_v1__?.entries?.get(task.id)?.terminal;
      if (!terminal) return "";
      const buffer = terminal.buffer.active;
      let text = "";
      for (let i = 0; i < buffer.length; i++) text += buffer.getLine(i)?.translateToString(true) + "\n";
      return text;
    };
    await waitFor(() => shown().includes("window-agent-waiting"), 30000);
    if (named(content(), "Start Scoping") || content()?.querySelector('[data-testid="stage-start-action"]')) return "a Start was offered while the agent runs";
    report.changes_dialog = await requestChangesShowsWhole(content);
    return "bound";
  }
  // The request-changes dialog of the stage's approval shows its field and buttons without scrolling.
  async function requestChangesShowsWhole(content) {
    (await waitFor(() => named(content(), "Request Changes"), 30000)).click();
    const dialog = await waitFor(() => document.querySelector('dialog[aria-label="Request changes"]'), 5000);
    await sleep(300);
    const frame = dialog.getBoundingClientRect();
    // The toasts stand inside the open dialog, over it; their buttons are not the dialog's.
    const buttons = [...dialog.querySelectorAll("button")].filter((button) => !button.closest('section[aria-label="Notifications"]'));
    const parts = [dialog.querySelector("textarea"), ...buttons];
    const cut = parts.filter((part) => { const box = part.getBoundingClientRect(); return box.top < frame.top || box.bottom > frame.bottom + 0.5; });
    const sizes = JSON.stringify({ frame: [frame.width, frame.height], scroll: [dialog.scrollHeight, dialog.clientHeight] });
    buttons[0]?.click();
    if (parts.length < 3) return "parts missing " + sizes;
    return cut.length === 0 && dialog.scrollHeight <= dialog.clientHeight + 1 ? "whole" : "cut " + sizes;
  }
  // The builder's own mouse and keys: the shell plays them into the view as the display would, so
  // they land where the page's layout and focus send them (a script's click or value would not).
  const clickOn = (element) => {
    const box = element.getBoundingClientRect();
    return call("korvane_self_test_input", { click: { x: box.left + box.width / 2, y: box.top + box.height / 2 } });
  };
  const press = (text) => call("korvane_self_test_input", { text });
  const height = (element) => Math.round(element?.getBoundingClientRect().height ?? 0);
  // Shown whole inside its dialog and on top there: what a click at its middle reaches.
  const reachable = (element, dialog) => {
    if (!element || !dialog) return false;
    const box = element.getBoundingClientRect();
    const frame = dialog.getBoundingClientRect();
    if (box.height < 1 || box.top < frame.top - 0.5 || box.bottom > frame.bottom + 0.5) return false;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !!hit && (hit === element || element.contains(hit));
  };
  const describe = (element) => (element?.tagName ?? "nothing") + " " + (element?.getAttribute("aria-label") ?? element?.textContent ?? "").slice(0, 60);
  // The onboarding's set-up result and tool consent stay open over the main view until answered;
  // a builder answers them (the consent with Not now, which changes nothing) before going on.
  async function answerOnboardingDialogs() {
    const shown = (label) => document.querySelector('dialog[open][aria-label="' + label + '"]');
    // The set-up result shows once the background set-up has ended, which may be before or after
    // the consent question: either stands for the onboarding's dialogs being there.
    await waitFor(() => shown("Project setup result") || shown("Allow korvane to run its own tools"), 60000);
    await until(async () => {
      named(shown("Project setup result"), "Got it")?.click();
      named(shown("Allow korvane to run its own tools"), "Not now")?.click();
      return !document.querySelector("dialog[open]");
    }, 15000);
    return "answered";
  }
  // The sync log's line saying what it lists.
  const logHelp = (log) => [...(log?.querySelectorAll("p") ?? [])].find((line) => says(line, "most recent outcomes"));
  const gone = (label) => waitFor(() => !document.querySelector('dialog[aria-label="' + label + '"]'), 5000);
  // Dialogs opened inside the settings overlay are laid out to be read and used: the sync log
  // shows its outcomes, and Remove korvane its name field, which a click reaches and the typed
  // name unlocks the removal with (never confirmed: it is cancelled).
  async function settingsDialogsWhole() {
    const found = { sync_log: "not opened", remove: "not opened", left_open: [] };
    (await waitFor(() => document.querySelector('button[aria-label^="Project root: "]'), 5000)).click();
    await waitFor(() => document.querySelector('dialog[aria-label="Settings"]'), 5000);
    (await waitFor(() => document.getElementById("settings-tab-sync"), 5000)).click();
    const openLog = await waitFor(() => named(document.getElementById("settings-panel-sync"), "Open sync log..."), 10000);
    if (openLog) {
      openLog.click();
      const log = await waitFor(() => document.querySelector('dialog[aria-label="Sync log"]'), 5000);
      const content = await waitFor(() => {
        const heading = log?.querySelector("h2");
        return heading && !says(log, "Loading...") ? heading.parentElement : null;
      }, 10000);
      const help = logHelp(log);
      found.sync_log = { dialog: height(log), content: height(content), text_shown: reachable(help, log) };
      named(log, "Close")?.click();
      if (!(await gone("Sync log"))) found.left_open.push("Sync log");
    }
    const dangerTab = document.getElementById("settings-tab-danger");
    dangerTab?.click();
    const openRemove = await waitFor(() => named(document.getElementById("settings-panel-danger"), "Remove korvane"), 5000);
    if (openRemove) {
      openRemove.click();
      const remove = await waitFor(() => document.querySelector('dialog[aria-label="Remove korvane"]'), 5000);
      const confirm = () => [...(remove?.querySelectorAll("button") ?? [])].find((button) => button.textContent.trim() === "Remove korvane");
      // The dialog's own first focus (its Cancel) is taken before the builder clicks the field.
      await waitFor(() => document.activeElement === named(remove, "Cancel"), 5000);
      const field = remove?.querySelector('input[type="text"]');
      const name = remove?.querySelector("#remove-korvane-instruction strong")?.textContent ?? "";
      found.remove = { dialog: height(remove), field: height(field), field_shown: reachable(field, remove),
                       locked_before: !!confirm()?.disabled, enabled: false };
      if (field && found.remove.field_shown && name) {
        await clickOn(field);
        if (await waitFor(() => document.activeElement === field, 5000)) {
          await press(name);
          await waitFor(() => field.value === name, 5000);
          found.remove.enabled = confirm()?.disabled === false;
        } else found.remove.focus = "the click did not reach the field";
      }
      named(remove, "Cancel")?.click();
      if (!(await gone("Remove korvane"))) found.left_open.push("Remove korvane");
    }
    named(document, "Close settings")?.click();
    if (!(await gone("Settings"))) found.left_open.push("Settings");
    await syncLogFromToast(found);
    return found;
  }
  // A fetch that fails (the smoke test takes the origin away when asked) is announced by a toast
  // whose Open sync log opens the settings with the log over them: on top, whole.
  async function syncLogFromToast(found) {
    const toastAction = () => named(document.querySelector('[aria-label="Notifications"]'), "Open sync log");
    const newestKind = async () => (await call("get_sync_log", { limit: 1 }).catch(() => []))?.[0]?.kind;
    console.log("[self-test] window origin away");
    await until(async () => {
      if (toastAction()) return true;
      await call("trigger_pull", {}).catch(() => null);
      return false;
    }, 30000);
    const action = toastAction();
    if (action) {
      // Clicked as the road clicks: the toast may still be sliding in, and what is tried is the order.
      action.click();
      const log = await waitFor(() => document.querySelector('dialog[aria-label="Sync log"]'), 10000);
      const help = await waitFor(() => !says(log, "Loading...") && logHelp(log), 10000);
      found.from_toast = { dialog_tall: height(log) >= 120, on_top: reachable(help, log),
                           settings: !!document.querySelector('dialog[aria-label="Settings"]') };
      found.from_toast_height = height(log);
      named(log, "Close")?.click();
      if (!(await gone("Sync log"))) found.left_open.push("Sync log from the toast");
      named(document, "Close settings")?.click();
      if (!(await gone("Settings"))) found.left_open.push("Settings from the toast");
    } else found.from_toast = "no toast offered the sync log";
    console.log("[self-test] window origin back");
    found.origin_back = await until(async () => {
      await call("trigger_pull", {}).catch(() => null);
      return ["synced", "alreadyUpToDate"].includes(await newestKind());
    }, 30000);
  }
  // Quick capture, closed and opened again at once with the idea typed the moment it opens, as a
  // builder who knows where the focus lands: every character is kept. It closes unsaved.
  async function captureKeepsEveryWord() {
    (await waitFor(() => named(document.querySelector('[data-testid="sidebar"]'), "Open Backlog"), 10000)).click();
    const capture = await waitFor(() => named(document.querySelector('[data-testid="backlog-view"]'), "Capture idea"), 10000);
    const dialog = () => document.querySelector('dialog[aria-label="Capture an idea"]');
    const items = async () => (await call("list_backlog_items", {}).catch(() => null))?.length;
    const before = await items();
    // Keys go where the focus is: only into the focused button, never into whatever else has it.
    capture.focus();
    if (document.activeElement !== capture) return "Capture idea took no focus: " + describe(document.activeElement);
    await press("\n");
    await waitFor(dialog, 5000);
    named(dialog(), "Cancel")?.click();
    await gone("Capture an idea");
    // Return opens it again and the idea follows in the same keystrokes, with no wait between.
    const idea = "first words of the idea matter";
    capture.focus();
    if (document.activeElement !== capture) return "Capture idea took no focus again: " + describe(document.activeElement);
    await press("\n" + idea);
    const field = await waitFor(() => dialog()?.querySelector('textarea[aria-label="Idea"]'), 5000);
    // Its last keys land however the first fared; the first are what a late focus loses.
    await waitFor(() => field.value.endsWith(idea.slice(-6)), 5000);
    const kept = field.value;
    named(dialog(), "Cancel")?.click();
    await gone("Capture an idea");
    const after = await items();
    if (before === undefined || after !== before) return "the backlog held " + before + " items before, " + after + " after";
    return kept === idea ? "kept" : "typed '" + idea + "', the field holds '" + kept + "'";
  }
  // Quick typing sent by a click at once: the shell plays the keys and then the click into the
  // view as the display would, so the click would reach the page before the last keys did.
  // Every dialog keeps every character, and nothing typed lands elsewhere.
  async function typedThenClicked() {
    // 110 characters, with no space at either end for a dialog to trim.
    const text = (n) => ("Keep every key " + n + " typed before the click on send, however quick the builder types it, whole. ").repeat(2).slice(0, 109) + ".";
    const found = {};
    // The send button is taken as it stands, disabled while the field is empty: the click is
    // played when the keys are, and finds it as the keys that reached the page left it.
    const sendOf = (root, name) => [...root.querySelectorAll("button")].find((button) => button.textContent.trim() === name);
    const typeAndSend = async (field, send, typed) => {
      await clickOn(field);
      if (!(await waitFor(() => document.activeElement === field, 5000))) return "the click did not reach the field";
      await press(typed);
      await clickOn(send);
      return null;
    };
    // Capture an idea, saved with its button.
    (await waitFor(() => named(document.querySelector('[data-testid="sidebar"]'), "Open Backlog"), 10000)).click();
    named(await waitFor(() => document.querySelector('[data-testid="backlog-view"]'), 10000), "Capture idea").click();
    const capture = await waitFor(() => document.querySelector('dialog[aria-label="Capture an idea"]'), 5000);
    const idea = text("idea");
    const ideaField = await waitFor(() => capture.querySelector('textarea[aria-label="Idea"]'), 5000);
    found.capture = (await typeAndSend(ideaField, sendOf(capture, "Save"), idea)) ?? "sent";
    if (found.capture === "sent") {
      await gone("Capture an idea");
      let saved = null;
      await until(async () => {
        saved = (await call("list_backlog_items", {}).catch(() => [])).find((item) => JSON.stringify(item).includes(idea.slice(0, 30))) ?? null;
        return saved !== null;
      }, 15000);
      found.capture = JSON.stringify(saved).includes(JSON.stringify(idea).slice(1, -1)) ? "whole" : "saved " + JSON.stringify(saved).slice(0, 400);
    }
    // A new task, created with its button.
    (await waitFor(() => named(document.querySelector('[data-testid="sidebar"]'), "New task"), 15000)).click();
    const dialog = await waitFor(() => document.querySelector('dialog[aria-label="Create task"]'), 5000);
    const description = text("task");
    const taskField = await waitFor(() => dialog.querySelector("textarea"), 5000);
    found.new_task = (await typeAndSend(taskField, sendOf(dialog, "Create"), description)) ?? "sent";
    if (found.new_task === "sent") {
      await gone("Create task");
      let task = null;
      await until(async () => {
        task = (await call("list_tasks", {}).catch(() => [])).find((listed) => String(listed.title).startsWith("Keep every key task")) ?? null;
        return task !== null;
      }, 15000);
      const detail = JSON.stringify(await call("read_task", { id: task.id }).catch(() => ({})));
      found.new_task = detail.includes(JSON.stringify(description).slice(1, -1)) ? "whole" : "created " + detail.slice(0, 400);
    }
    // Nothing typed reached a field the click brought up or left behind.
    const stray = [...document.querySelectorAll("textarea, input[type='text']")].filter((field) => field.value.includes("Keep every key"));
    found.stray = stray.map((field) => describe(field));
    return found;
  }
  const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
  const within = (promise, ms) => Promise.race([promise, new Promise((r) => setTimeout(() => r("no answer"), ms))]);
  // The window's own title, asked before the onboarding opens a task tab (whose stage then
  // names the window).
  report.title = await settle(call("plugin:window|title", { label: "main" }));
  if (report.view === "view-setting-up") {
    report.onboarding = await walkOnboarding().catch((error) => "failed: " + error);
    report.workspace_frame = !!document.querySelector('[data-testid="workspace-frame"]');
  }
  if (report.workspace_frame) report.completion = await chooseMergeInSettings().catch((error) => "failed: " + error);
  if (report.completion === "merge") report.road = await walkTheRoad().catch((error) => "failed: " + error);
  if (report.workspace_frame) report.onboarding_dialogs = await answerOnboardingDialogs();
  if (report.onboarding_dialogs === "answered") {
    report.settings_dialogs = await settingsDialogsWhole().catch((error) => ({ error: "failed: " + error }));
    report.capture = await captureKeepsEveryWord().catch((error) => "failed: " + error);
    report.typed_then_clicked = await typedThenClicked().catch((error) => ({ error: "failed: " + error }));
  }
  if (report.workspace_frame) report.live_road = await openARunningTask();
  report.listen = await settle(call("plugin:event|listen", { event: "korvane:diagnostic", target: { kind: "Any" }, handler: 0 }));
  report.echo = await settle(call("korvane_diagnostic", { text: "ping" }));
  report.event = await event;
  report.acl = await settle(call("plugin:window|close", {}));
  report.unknown = await settle(call("no_such_command", {}));
  report.size = await settle(call("plugin:window|inner_size", { label: "main" }));
  report.visible = await settle(call("plugin:window|is_visible", { label: "main" }));
  report.other_window = await settle(call("plugin:window|title", { label: "second" }));
  report.home = await settle(call("plugin:path|resolve_directory", { directory: 21, path: "notes" }));
  report.bad_args = await settle(call("plugin:dialog|open", { options: { directory: "yes" } }));
  report.tray = await settle(call("plugin:tray|new", {}));
  report.updater = await settle(call("plugin:updater|check", {}));
  report.unanswered = [];
  report.queried = (window.__KORVANE_SELFTEST_QUERIES__ || []).length;
  for (const name of window.__KORVANE_SELFTEST_QUERIES__ || []) {
    if (name === "plugin:window|set_title") continue;
    const answer = await settle(call(name, { label: "main" }));
    if (String(answer.error || "").endsWith(" not found") && answer.error !== "window not found")
      report.unanswered.push(name);
  }
  // The page's alert is the dialog plug-in's non-modal box: it returns at once.
  alert("korvane window smoke test");
  report.alert = "returned";
  report.tokenless = await within(settle(call("korvane_diagnostic", { text: "x" }, "forged")), 500);
  try {
    const response = await fetch("/index.html");
    report.csp = response.headers.get("Content-Security-Policy");
  } catch (error) { report.csp = "fetch failed: " + error; }
  try { eval("1"); report.eval = "allowed"; } catch (error) { report.eval = "blocked"; }
  await call("korvane_diagnostic_report", { report });
  window.location.href = "file:///etc/hostname";
  await new Promise((r) => setTimeout(r, 300));
  window.location.href = "https://example.invalid/";
  setTimeout(() => call("korvane_diagnostic_report", { report: { after_navigation: location.href } }), 700);
})();
)JS";

}  // namespace korvane::platform
