// The comparison peer of korvane-mcp-round-trip-bench: the least an MCP server
// built with the official TypeScript SDK takes to serve the benchmark's requests
// over HTTP and server-sent events (GET /sse, POST /messages), with the same
// bearer token check of every message and the same read tool answering "[]" from memory.
// Prints "port <n>" once listening on 127.0.0.1; ends when its standard input closes.
import http from 'node:http';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { SSEServerTransport } from '@modelcontextprotocol/sdk/server/sse.js';
import { CallToolRequestSchema, ListToolsRequestSchema } from '@modelcontextprotocol/sdk/types.js';

const token = process.argv[2] ?? '';
const readTool = 'korvane_list_discussions';
const transports = new Map();

function mcpServer() {
  const server = new Server({ name: 'bench-peer', version: '0.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({
    tools: [{ name: readTool, description: 'Discussions of a task', inputSchema: { type: 'object', properties: { task_id: { type: 'string' } } } }],
  }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    if (request.params.name !== readTool) throw new Error(`unknown tool ${request.params.name}`);
    return { content: [{ type: 'text', text: '[]' }] };
  });
  return server;
}

const listener = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'GET' && url.pathname === '/sse') {
    const transport = new SSEServerTransport('/messages', res);
    transports.set(transport.sessionId, transport);
    res.on('close', () => transports.delete(transport.sessionId));
    await mcpServer().connect(transport);
    return;
  }
  if (req.method === 'POST' && url.pathname === '/messages') {
    // The stream is served whatever token it came with; every message carries one and is checked.
    if (req.headers.authorization !== `Bearer ${token}`) {
      res.writeHead(401).end();
      return;
    }
    const transport = transports.get(url.searchParams.get('sessionId'));
    if (!transport) {
      res.writeHead(404).end();
      return;
    }
    await transport.handlePostMessage(req, res);
    return;
  }
  res.writeHead(404).end();
});
listener.keepAliveTimeout = 60000;
listener.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${listener.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
