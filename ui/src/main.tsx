import { render } from 'preact';
import './styles/index.css';
import { App } from './shell/App';

render(<App />, document.getElementById('root')!);
