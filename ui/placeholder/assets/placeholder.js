// A stand-in page until the interface is built: it calls commands and shows their replies,
// and it shows every event the native side sends.
const bridge = window.__KORVANE__;
const events = [
  'conversion-progress', 'conversion-complete', 'watch-event', 'watch-restored', 'watch-stopped',
  'open-files', 'update-download-progress', 'drag-enter', 'drag-leave', 'drag-drop',
];

function element(tag, properties, children) {
  const node = Object.assign(document.createElement(tag), properties || {});
  for (const child of children || []) node.append(child);
  return node;
}

const log = element('ul', { id: 'log' });
function record(text, isError) {
  const line = element('li', { textContent: text, className: isError ? 'error' : '' });
  log.prepend(line);
}

const command = element('input', { id: 'command', value: 'get_shell_extension_status' });
const args = element('textarea', { id: 'args', rows: 3, value: '{}' });
const send = element('button', { id: 'invoke', type: 'button', textContent: 'Invoke' });
send.addEventListener('click', async () => {
  let parsed;
  try {
    parsed = JSON.parse(args.value || '{}');
  } catch (error) {
    record('The arguments are not JSON: ' + error.message, true);
    return;
  }
  if (!bridge) {
    record('The native side cannot be reached', true);
    return;
  }
  try {
    const reply = await bridge.invoke(command.value, parsed);
    record(command.value + ' → ' + JSON.stringify(reply));
  } catch (message) {
    record(command.value + ' ✗ ' + message, true);
  }
});

document.getElementById('root').append(
  element('header', {}, [element('img', { src: '/icon.png', alt: '' }), element('h1', { textContent: 'Korvane' })]),
  element('main', {}, [
    element('p', { textContent: 'The interface is not built into this program yet. Commands can be called below; replies and events are listed.' }),
    element('section', { className: 'panel' }, [
      element('label', { htmlFor: 'command', textContent: 'Command' }), command,
      element('label', { htmlFor: 'args', textContent: 'Arguments (JSON)' }), args,
      send,
    ]),
    element('section', { className: 'panel' }, [element('label', { textContent: 'Replies and events' }), log]),
  ]),
);

if (bridge) {
  for (const name of events) {
    bridge.listen(name, (event) => record('event ' + event.event + ' ' + JSON.stringify(event.payload)));
  }
}
