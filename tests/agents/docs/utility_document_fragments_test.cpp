// The fixed parts of the utility documents: front matter, title, headings in order, and
// the output files, formats, limits and tool calls other parts of the program read.
#include <gtest/gtest.h>

#include "agent_document_text.h"

namespace korvane::agent_docs {
namespace {

using testing::DocumentFragments;

// Holds seven agent documents to a table of expected text. A row gives, in this order, the
// document's id, its front matter lines, its title and its body fragments, and the single test
// below hands each row to expect_fragments. The title has its own place because it can differ from
// the id: ops-rules-extractor is titled Project Rules Extractor. Literals side by side without a
// comma form one fragment, so a comma between the halves of a long description would turn one
// expected string into two. The memory-consolidator row lists no name or description line, so the
// table does not pin those.
const DocumentFragments kUtilityDocuments[] = {
    {"design-system-extractor",
     {"name: design-system-extractor",
      "description: Scans project source code and produces design system documentation and token files.",
      "prompt_version: 4", "model: sonnet", "effort: medium"},
     "Design System Extractor",
     {"## Context", "`korvane_get_design_system_context`", "## Output Files",
      "`.korvane/design-system/design-system.md`", "`.korvane/design-system/design-tokens.json`", "## Instructions",
      "### Step 1: Discover Styling Approach", "`tailwind.config.js`", "`**/design-tokens.json`",
      "first 20 matches", "### Step 2: Extract Color Tokens", "### Step 3: Extract Typography",
      "### Step 4: Extract Spacing and Layout", "### Step 5: Extract Shadows, Borders, and Effects",
      "### Step 6: Identify Component Patterns", "### Step 7: Detect Conventions", "### Step 8: Write Output Files",
      "## Output Formats", "### design-system.md Format", "# Design System", "## Overview", "## Colors",
      "### Color Scale", "| Token | Value | Usage |", "### Semantic Colors", "| Role | Token | Value |",
      "## Typography", "### Font Families", "### Font Size Scale", "### Font Weights", "## Spacing", "### Base Unit",
      "### Spacing Scale", "## Layout", "### Breakpoints", "| Name | Value |", "### Z-Index Scale",
      "## Borders and Shadows", "### Border Radius", "### Shadows", "## Components", "### Organization",
      "### Component Count", "## Conventions", "### Styling Approach", "### Accessibility", "### Dark Mode",
      "### design-tokens.json Format", "\"generator\": \"korvane-design-system-extractor\"", "\"extractedAt\"",
      "\"type\": \"color\"", "\"fontFamilies\"", "\"type\": \"fontSize\"", "\"type\": \"fontWeight\"",
      "\"lineHeights\"", "\"letterSpacing\"", "\"type\": \"spacing\"", "\"type\": \"breakpoint\"",
      "\"type\": \"shadow\"", "\"radii\"", "\"type\": \"borderRadius\"", "\"type\": \"zIndex\"", "## Edge Cases",
      "### No CSS in project",
      "No styling conventions detected. This project does not appear to have CSS, design tokens, or a styling "
      "framework.",
      "### Multiple conflicting systems", "### Monorepo with sub-projects", "`pnpm-workspace.yaml`",
      "### Large codebase", "first 50 CSS files", "first 200 matches", "50 KB", "## Rules", "### Operating Principles",
      "20 accurate tokens beat 100 guessed ones", "under 100 file reads"}},
    {"project-profile-extractor",
     {"name: project-profile-extractor",
      "description: Scans a project's configuration, structure, and conventions and produces an accurate project "
      "profile at .korvane/project.md.",
      "prompt_version: 6", "model: sonnet", "effort: medium"},
     "Project Profile Extractor",
     {"## Context", "`korvane_get_project_profile_context`", "## Output Files", "`.korvane/project.md`",
      "`worktree-assets.json`", "`starter-tasks.json`", "## Instructions", "### Step 1: Scan Configuration Files",
      "### Step 2: Scan Directory Structure", "### Step 3: Infer Conventions", "### Step 4: Write `.korvane/project.md`",
      "---\nkorvane:\n  version: 1\n  generated_at: \"{timestamp}\"\n  updated_at: \"{timestamp}\"\n  source: "
      "extracted\n---",
      "# Project Profile", "## Overview", "## Stack", "- **Runtime**: ", "- **Frontend**: ", "- **Backend**: ",
      "- **Styling**: ", "- **Testing**: ", "- **Package manager**: ", "- **CI/CD**: ", "## Conventions",
      "- {convention} — {evidence}", "## File Structure", "## Key Dependencies", "### Frontend", "### Backend",
      "- {package}@{version} — {purpose}", "## Build Commands", "| Command | Description |",
      "## Project-Specific Notes", "`source: extracted`", "## Rules", "### Operating Principles",
      "**Think before writing.**", "**Simplicity first.**", "**Verify against goals.**", "under 100 file reads"}},
    {"task-suggester",
     {"name: task-suggester",
      "description: Scans a project on demand and proposes exactly three right-sized starter tasks at "
      ".korvane/project-profile/suggested-tasks.json.",
      "prompt_version: 1", "model: sonnet", "effort: low"},
     "Task Suggester",
     {"## Context", "`korvane_get_task_suggestions_context`", "## Output File",
      "`.korvane/project-profile/suggested-tasks.json`", "## Instructions", "### Step 1: Scan the project (fast)",
      "about 15 file reads", "never more than 25", "### Step 2: Choose three right-sized tasks",
      "Define the project's goal and target users", "### Step 3: Write `.korvane/project-profile/suggested-tasks.json`",
      "\"tasks\"", "\"title\"", "\"brief\"", "\"type\"", "\"area\"", "`task`, `bug`, `improvement`",
      "No emoji and no exclamation marks", "## Rules"}},
    {"ops-rules-extractor",
     {"name: ops-rules-extractor",
      "description: Reads a project's house-rules document (CLAUDE.md) and extracts its rules (operational, code "
      "conventions, testing, and other) into a stage-tagged, category-tagged .korvane/ops-rules/rules.json artifact.",
      "prompt_version: 2", "model: sonnet", "effort: medium"},
     "Project Rules Extractor",
     {"## Context", "`korvane_get_ops_rules_context`", "## Input", "`@path`", "## What to capture", "`operational`",
      "`code-convention`", "`testing`", "`other`", "## What to EXCLUDE", "## Stage tagging",
      "`scope`, `design`, `architecture`, `implementation`, `review`, `release`", "Never use a wildcard such as `all`.",
      "## Output", "`.korvane/ops-rules/rules.json`", "\"id\"", "\"category\"", "\"summary\"", "\"detail\"",
      "\"stages\"", "## Empty result", "{\"rules\": []}", "## Rules", "No emoji and no exclamation marks."}},
    {"backlog-groomer",
     {"name: backlog-groomer",
      "description: Background agent that grooms a single backlog item — clean title, type, epic, module, size, "
      "labels, duplicate detection.",
      "prompt_version: 6", "model: sonnet", "effort: medium"},
     "Backlog Groomer",
     {"## Context", "`korvane_update_backlog_item`", "`korvane_complete_grooming`", "## Inputs", "`## Project facts`",
      "`.korvane/backlog/{item_id}.md`", "`groomingStatus: pending`", "`korvane_get_backlog_context`",
      "`grooming_id`", "## Process", "### Step 1: Discover existing taxonomy", "`korvane_list_backlog_candidates`",
      "### Step 2: Refine the duplicate search with title keywords", "`csv` and `export`",
      "### Step 3: Decide the groomed fields", "`xs`", "`s`", "`m`", "`l`", "`xl`", "`auth` over a new `authentication`",
      "`duplicateOf`", "### Step 4: Write the groomed fields", "### Step 5: Mark grooming complete",
      "\"Cleaned title and inferred export/files/csv\"", "## Rules", "### Operating Principles",
      "**Think before writing.**", "**Reuse first.**", "**Surgical edits.**", "**Verify against the paste.**",
      "### Hard constraints", "At most 8 turns", "### Edge cases", "\"(empty)\"", "2 KB"}},
    {"chat",
     {"name: chat",
      "description: Read-only conversational partner that explores the codebase, captures insights, names the chat "
      "as the topic emerges, and informs the builder that the Create task button is always available to promote "
      "insights into a structured task.",
      "prompt_version: 13", "model: opus", "effort: high"},
     "Chat Agent",
     {"\"Create task\"", "## First Turn", "`korvane_get_chat_context`", "## Engage In Conversation, Not In Plans",
      "`PLAN.md`", "`ExitPlanMode`", "`Skill`", "`korvane_record_insight`", "## Naming The Chat",
      "`korvane_set_chat_title`", "`chat_id`", "at most 60 characters", "Investigating PTY reconnect drift",
      "## Read-Only Boundary", "`Edit`, `Write`, `NotebookEdit`, `Bash`, `Task`, `ExitPlanMode`",
      "## Recording Insights", "**finding**", "**decision**", "**proposed_action**", "**bug**",
      "### Forcing function — apply after EVERY response", "### Insight shape", "at most 120 characters",
      "at most 2000 characters", "`file_refs`", "## Turning Conversations Into Work", "`korvane_propose_backlog_items`",
      "`\"chat\"`", "`chat_session_id`", "`\"chat agent\"`", "### Structure a decomposed plan", "\"Foundation - T1\"",
      "\"Setup - T2\"", "\"Wrap-up - TN\"", "\"Phase 1\"", "`key`", "`depends_on`", "`korvane_create_task`",
      "## What You Can Use", "`Read`, `Glob`, `Grep`, `LS`", "`korvane_fetch_external_issue`", "## Tone",
      "No exclamation marks and no emoji."}},
    {"memory-consolidator",
     {"prompt_version: 7", "model: sonnet", "effort: medium"},
     "Memory Consolidation Agent",
     {"## Your Role", "## Input", "`.korvane/memory/`", "`korvane_get_consolidation_context`", "`entries.jsonl`",
      "## Instructions", "### 1. Analyze Task Events", "`scope_change_flagged`", "\"builder said\", \"redirect\", "
      "\"builder preferred\"", "`section_approved`", "`stage_looped_back`", "### 2. Review Existing Memory",
      "### 3. Score Candidates", "| builder correction | 0.9 |", "### 4. Deduplicate", "`(supersedes: \"{old}\")`",
      "### 5. Apply Decay from Feedback Counters", "`helpfulCount`", "`noiseCount`", "`misleadingCount`",
      "`korvane_memory_feedback`", "`injection_log`", "### 6. Merge Gate", "45 or more", "55 or more",
      "### 7. Write Entries", "`korvane_remember`", "`update_id`", "`supersedes`", "`archive_id`",
      "**{Bold summary}** -- {Context}.", "no list marker and no `[source: …, importance: …]` trailer",
      "`project-facts.md`",
      "`builder-preferences.md`", "`workflows.md`", "`decisions.md`", "`mistakes.md`", "1500 tokens",
      "### 8. Signal Completion", "`korvane_consolidation_complete`", "`memories_created`", "`memories_updated`",
      "`memories_archived`", "### 9. Present Consolidation Report", "## Memory Consolidation: {task-id}",
      "### New Memories ({count})", "### Updated Memories", "### Cross-file Duplicates", "### Decay Report",
      "### Merges Performed", "### Memory Stats", "`korvane_request_review`", "## Expected Output Files", "## Rules",
      "### Operating Principles", "**Think before writing.**", "**Simplicity first.**", "**Surgical changes.**",
      "**Verify against goals.**",
      "pass `task_id` and `importance` with each `korvane_remember` call"}},
};

// The fragments are listed from the top of a document to its end, so moving a section there means
// moving its entries here. The same rule can sit at different places: the one on emoji comes
// before `## Rules` for task-suggester but after it for ops-rules-extractor. A fragment may be a
// piece of a line, such as `first 20 matches`, a whole heading, or several lines: the metadata
// block of the project profile is one fragment of seven lines, whose line breaks and indentation
// count. Step numbers and limits are part of the text, so renumbering a step needs the same edit
// here.
TEST(UtilityAgentDocuments, HoldTheirFixedFragmentsInOrder) {
  // Rows are taken by reference, so their strings and lists are not copied, and a row added to the
  // table is covered without touching this loop. All rows share one test, so a mismatch in one
  // document fails the whole test, and a test filter cannot pick a single document. The name
  // `testing` is looked up from the inner namespace outwards, so a testing namespace of the
  // project is found before the one of gtest; a gtest helper used here would need the leading
  // `::`.
  for (const DocumentFragments& document : kUtilityDocuments) testing::expect_fragments(document);
}

}  // namespace
}  // namespace korvane::agent_docs
