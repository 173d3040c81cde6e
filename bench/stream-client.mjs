// The reference client: reads a streamed answer of the assistant service with Node's built-in
// fetch and a plain line splitter, the way a web client would, and reports the CPU time and the
// context switches each answer took (from sending the request to the last piece).
//
//   node stream-client.mjs URL BODY_FILE RUNS
//
// The service's certificate is trusted through NODE_EXTRA_CA_CERTS. Prints one JSON line per run:
// {"cpuMicroseconds": N, "contextSwitches": N, "characters": N, "lines": N}.
import { readFileSync } from 'node:fs';

// Voluntary and involuntary context switches of this process's threads so far.
const contextSwitches = () => {
  const usage = process.resourceUsage();
  return usage.voluntaryContextSwitches + usage.involuntaryContextSwitches;
};

const [url, bodyFile, runsText] = process.argv.slice(2);
if (!url || !bodyFile) {
  console.error('usage: node stream-client.mjs URL BODY_FILE RUNS');
  process.exit(2);
}
const body = readFileSync(bodyFile, 'utf8');
const runs = Number(runsText ?? 1);

async function readAnswer() {
  const started = process.cpuUsage();
  const switchesBefore = contextSwitches();
  const response = await fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body,
  });
  if (!response.ok) throw new Error(`the service answered ${response.status}`);
  const decoder = new TextDecoder();
  let tail = '';
  let answer = '';
  let lines = 0;
  const take = (line) => {
    if (line.length === 0) return;
    const piece = JSON.parse(line).choices?.[0]?.delta?.content;
    if (typeof piece === 'string') answer += piece;
    lines += 1;
  };
  for await (const chunk of response.body) {
    tail += decoder.decode(chunk, { stream: true });
    let at;
    while ((at = tail.indexOf('\n')) >= 0) {
      take(tail.slice(0, at));
      tail = tail.slice(at + 1);
    }
  }
  take(tail + decoder.decode());
  const used = process.cpuUsage(started);
  return {
    cpuMicroseconds: used.user + used.system,
    contextSwitches: contextSwitches() - switchesBefore,
    characters: answer.length,
    lines,
  };
}

for (let i = 0; i < runs; i += 1) {
  console.log(JSON.stringify(await readAnswer()));
}
