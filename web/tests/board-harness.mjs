// The real score board for the browser tests: hull-breaker-board (HB_BOARD)
// started on a database of its own in a fresh folder, on a port the system
// gives, serving the built page too (--site), and stopped after.
import {spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';

export const keptReplays = fileURLToPath(new URL('../../tests/data/replays/', import.meta.url));

export function boardBinary() {
  const binary = process.env.HB_BOARD;
  if (!binary) throw new Error('HB_BOARD names no hull-breaker-board (the build\'s, e.g. build/hull-breaker-board)');
  return binary;
}

// Starts the board in a fresh folder and waits for the address it
// prints; its stop removes the folder.
export async function startBoard(site) {
  const work = mkdtempSync(join(tmpdir(), 'hb-board-web-'));
  const board = await startBoardIn(work, site);
  const stop = async () => {
    await board.stop();
    rmSync(work, {recursive: true, force: true});
  };
  return {origin: board.origin, stop};
}

// A kept replay submitted as a player: the board's answer and its JSON.
export async function submit(origin, name, key, replayFile) {
  const replay = readFileSync(join(keptReplays, replayFile), 'utf8');
  const response = await fetch(`${origin}/api/v1/entries`, {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({name, key, replay}),
  });
  const text = await response.text();
  let body = null;
  try {
    body = JSON.parse(text);
  } catch {
    body = text;
  }
  return {status: response.status, body, headers: response.headers};
}

// The board serving `site` with its database and its config (config.json,
// when there) in `work`, which outlives it: on a port the system gives, or
// on `port` again to come back where it was; its address (origin, and the
// game's page at /play/) and a stop that waits for its end.
export async function startBoardIn(work, site, port = 0) {
  const config = join(work, 'config.json');
  const child = spawn(boardBinary(), [
    '--db', `sqlite:${join(work, 'board.db')}`, '--listen', `127.0.0.1:${port}`, '--site', site,
    ...(existsSync(config) ? ['--config', config] : []),
  ], {stdio: ['ignore', 'pipe', 'pipe'], env: {...process.env, STATE_DIRECTORY: work}});
  let said = '';
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the board said no address: ${said}`)), 20000);
    const read = (chunk) => {
      said += chunk;
      const found = /http:\/\/127\.0\.0\.1:(\d+)/.exec(said);
      if (found && Number(found[1]) > 0) {
        clearTimeout(timer);
        resolve(`http://127.0.0.1:${found[1]}`);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the board ended (${code}): ${said}`));
    });
  });
  const stop = async () => {
    if (child.exitCode !== null) return;
    const ended = new Promise((done) => child.on('exit', done));
    child.kill('SIGTERM');
    await ended;
  };
  return {origin, page: `${origin}/play/`, stop};
}
