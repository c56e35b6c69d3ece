// korvane's MCP server through the official MCP TypeScript SDK client: the
// orchestrating client and agents connect over SSE with their bearer tokens,
// read the instructions, list the tool catalogue (which the SDK parses whole, or
// rejects whole for one bad schema) and resources, and call a tool with and
// without the token. Prints "N passed, N failed" and exits non-zero on failure.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';

let Client, SSEClientTransport, McpError;
try {
  ({ Client } = await import('@modelcontextprotocol/sdk/client/index.js'));
  ({ SSEClientTransport } = await import('@modelcontextprotocol/sdk/client/sse.js'));
  ({ McpError } = await import('@modelcontextprotocol/sdk/types.js'));
} catch (error) {
  console.error(`the SDK is not installed (run npm ci in tests/mcp/interop): ${error.message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}

const hostPath = process.argv[2];
// A short keep-alive period, so that the client also meets the comments.
const host = spawn(hostPath, ['50'], { stdio: ['pipe', 'pipe', 'inherit'] });
const firstLine = await new Promise((resolve, reject) => {
  host.on('error', reject);
  host.on('exit', (code) => reject(new Error(`host exited with ${code}`)));
  createInterface({ input: host.stdout }).once('line', resolve);
});
const fields = Object.fromEntries(firstLine.split(' ').map((pair) => pair.split('=')));
const base = `http://127.0.0.1:${fields.port}`;

async function connect(path, token) {
  const requestInit = token ? { headers: { Authorization: `Bearer ${token}` } } : undefined;
  const transport = new SSEClientTransport(new URL(path, base), requestInit ? { requestInit } : {});
  const client = new Client({ name: 'korvane-interop', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

const bytes = (text) => Buffer.byteLength(text, 'utf8');
const ORCHESTRATOR_FIRST =
  'korvane is an AI development orchestrator with a stage-driven task pipeline: scope → design → architecture → implementation → review → release.';
const AGENT_FIRST = 'korvane is an AI development orchestrator. You are a stage agent performing work on a task.';

const CONTEXT_TOOLS = new Set([
  'korvane_get_stage_context', 'korvane_get_chat_context', 'korvane_get_consolidation_context',
  'korvane_get_design_system_context', 'korvane_get_project_profile_context', 'korvane_get_ops_rules_context',
  'korvane_get_task_suggestions_context', 'korvane_get_backlog_context', 'korvane_get_curator_context',
  'korvane_get_review_context', 'korvane_get_review_planner_context',
]);

// The listings as the server sends them, checked byte for byte by the catalogue's own tests.
const golden = (name) =>
  JSON.parse(readFileSync(new URL(`../catalogue/golden/tools_list_${name}.json`, import.meta.url), 'utf8')).result
    .tools;

// What the SDK client made of a listing: every entry, nothing lost or added on the way.
async function listsTools(client, goldenName, count, contextTools) {
  const { tools } = await client.listTools();
  assert.equal(tools.length, count);
  assert.deepEqual(tools, golden(goldenName));
  assert.deepEqual(tools.map((tool) => tool.name).filter((name) => CONTEXT_TOOLS.has(name)), contextTools);
  return tools;
}

async function rejectsWith(promise, code, message) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof McpError, `expected an McpError, got ${error}`);
    assert.equal(error.code, code);
    if (message) assert.ok(error.message.includes(message), error.message);
    return true;
  });
}

const cases = [
  ['the orchestrator gets its instructions, server info and the listings', async () => {
    const client = await connect('/sse', fields.token);
    try {
      const instructions = client.getInstructions();
      assert.equal(bytes(instructions), 1901);
      assert.equal(instructions.split('\n').length, 19);
      assert.equal(instructions.split('\n')[0], ORCHESTRATOR_FIRST);
      assert.deepEqual(client.getServerVersion(), { name: 'korvane', version: '0.1.0' });
      assert.deepEqual(client.getServerCapabilities(), {
        resources: { listChanged: false, subscribe: false },
        tools: { listChanged: false },
      });
      const tools = await listsTools(client, 'orchestrator', 73, [...CONTEXT_TOOLS]);
      assert.equal(tools[0].name, 'korvane_report_progress');
      assert.equal(tools[72].name, 'korvane_validate_mermaid_diagram');
      assert.equal(tools.filter((tool) => tool.annotations?.readOnlyHint === true).length, 19);
      assert.equal((await client.listResources()).resources.length, 6);
    } finally {
      await client.close();
    }
  }],
  ['an agent opened with role=agent gets the stage-agent instructions and its stage\'s tools', async () => {
    const client = await connect('/sse?role=agent&stage=implementation', fields.token);
    try {
      const instructions = client.getInstructions();
      assert.equal(bytes(instructions), 1622);
      assert.equal(instructions.split('\n').length, 22);
      assert.equal(instructions.split('\n')[0], AGENT_FIRST);
      await listsTools(client, 'implementation', 50, ['korvane_get_stage_context']);
    } finally {
      await client.close();
    }
  }],
  ['an agent with its own token is an agent whatever its address', async () => {
    const client = await connect('/sse', fields.agent_token);
    try {
      assert.equal(bytes(client.getInstructions()), 1622);
      await listsTools(client, 'implementation', 50, ['korvane_get_stage_context']);
      const result = await client.callTool({ name: 'korvane_report_progress', arguments: { task_id: 'task-1' } });
      assert.equal(result.isError, true);
      assert.deepEqual(result.content, [{ type: 'text', text: 'Missing or invalid integer argument: phase' }]);
    } finally {
      await client.close();
    }
  }],
  ['a chat agent sees the chat context tool, an agent without a stage none', async () => {
    const chat = await connect('/sse?role=agent&stage=chat', fields.token);
    try {
      await listsTools(chat, 'chat', 50, ['korvane_get_chat_context']);
    } finally {
      await chat.close();
    }
    const unstaged = await connect('/sse?role=agent', fields.token);
    try {
      await listsTools(unstaged, 'no_stage', 49, []);
    } finally {
      await unstaged.close();
    }
  }],
  ['a tool call and a resource read with the token reach the application\'s dispatcher', async () => {
    const client = await connect('/sse', fields.token);
    try {
      const listed = await client.callTool({ name: 'korvane_list_tasks', arguments: {} });
      assert.equal(listed.isError, undefined);
      assert.ok(Array.isArray(JSON.parse(listed.content[0].text)));
      const result = await client.callTool({ name: 'korvane_set_build_title', arguments: {} });
      assert.equal(result.isError, true);
      assert.deepEqual(result.content, [{ type: 'text', text: 'Missing required argument: build_id' }]);
      const unknown = await client.callTool({ name: 'korvane_nonsense', arguments: {} });
      assert.deepEqual(unknown.content, [{ type: 'text', text: 'Tool not implemented: korvane_nonsense' }]);
      const config = await client.readResource({ uri: 'korvane://config' });
      assert.equal(config.contents.length, 1);
      assert.equal(config.contents[0].text, 'project: interop\n');
      await rejectsWith(client.readResource({ uri: 'korvane://nothing' }), -32002, 'Unknown resource URI: korvane://nothing');
      await rejectsWith(client.ping(), -32601, 'Method not found: ping');
    } finally {
      await client.close();
    }
  }],
  ['without the token listing works and calls and reads are refused', async () => {
    const client = await connect('/sse?role=agent&stage=scope');
    try {
      assert.equal(bytes(client.getInstructions()), 1622);
      // Any of the six stages lists the same tools as "implementation".
      await listsTools(client, 'implementation', 50, ['korvane_get_stage_context']);
      await rejectsWith(client.callTool({ name: 'korvane_list_tasks', arguments: {} }), -32603,
        'Authentication required for this tool');
      await rejectsWith(client.readResource({ uri: 'korvane://config' }), -32603,
        'Authentication required for this resource');
    } finally {
      await client.close();
    }
  }],
  ['keep-alive comments on an idle stream do not disturb the client', async () => {
    const client = await connect('/sse', fields.token);
    try {
      await new Promise((resolve) => setTimeout(resolve, 400));
      assert.equal((await client.listTools()).tools.length, 73);
      await new Promise((resolve) => setTimeout(resolve, 400));
      assert.equal((await client.listResources()).resources.length, 6);
    } finally {
      await client.close();
    }
  }],
  ['a wrong token is no token', async () => {
    const client = await connect('/sse', 'f'.repeat(64));
    try {
      await rejectsWith(client.callTool({ name: 'korvane_list_tasks', arguments: {} }), -32603,
        'Authentication required for this tool');
    } finally {
      await client.close();
    }
  }],
];

let passed = 0;
let failed = 0;
for (const [name, run] of cases) {
  try {
    await run();
    passed += 1;
    console.log(`ok - ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`not ok - ${name}\n  ${String(error?.stack ?? error).split('\n').join('\n  ')}`);
  }
}
host.stdin.end();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
