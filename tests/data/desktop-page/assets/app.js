window.__moduleRan = true;
document.getElementById('root').textContent = 'ready';
