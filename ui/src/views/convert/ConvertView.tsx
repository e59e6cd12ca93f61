// The Convert view: one picture at a time, from opening it to saving the new file.
import { useEffect } from 'preact/hooks';
import { OptionsPanel } from '../../controls/OptionsPanel';
import { ModalFrame } from '../../shell/ModalFrame';
import { useFileDrop } from '../../shell/useFileDrop';
import { CONVERT, LOAD_FILE, OPEN_FILE } from '../../shell/windowEvents';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { previewKey, usePreviewStore } from '../../store/preview';
import { useUIStore } from '../../store/ui';
import {
  closeBatchOffer,
  convertCurrent,
  dropPaths,
  loadPicture,
  openFirstOffered,
  openPicturePicker,
  scheduleEstimate,
  sendOfferToBatch,
  startPictureFollower,
  useConvertViewStore,
} from './convertState';
import { ImageHeader } from './ImageHeader';
import { ImageViewer } from './ImageViewer';
import { ConvertButtonRow, ResultCards } from './ResultCards';
import { SaveToSection } from './SaveToSection';
import { SizeCard } from './SizeCard';
import './convert.css';

function useWindowRequests() {
  useEffect(() => {
    const onLoad = (event: Event) => {
      const path = (event as CustomEvent<{ path?: unknown }>).detail?.path;
      if (typeof path === 'string' && path !== '') void loadPicture(path);
    };
    const onOpen = () => void openPicturePicker();
    const onConvert = () => void convertCurrent();
    window.addEventListener(LOAD_FILE, onLoad);
    window.addEventListener(OPEN_FILE, onOpen);
    window.addEventListener(CONVERT, onConvert);
    const stopFollower = startPictureFollower();
    return () => {
      window.removeEventListener(LOAD_FILE, onLoad);
      window.removeEventListener(OPEN_FILE, onOpen);
      window.removeEventListener(CONVERT, onConvert);
      stopFollower();
    };
  }, []);
}

export function ConvertView() {
  const currentView = useUIStore((s) => s.currentView);
  const image = useImageStore((s) => s.currentImage);
  const options = useConversionStore((s) => s.options);
  const batchOffer = useConvertViewStore((s) => s.batchOffer);
  const path = image?.path ?? null;
  const key = path ? previewKey(path, options) : null;

  useWindowRequests();
  useEffect(() => {
    scheduleEstimate(path, useConversionStore.getState().options);
    usePreviewStore.getState().invalidate(key);
  }, [path, key]);
  useFileDrop({
    enabled: currentView === 'convert',
    onDrop: (paths) => {
      useConvertViewStore.setState({ dragging: false });
      dropPaths(paths);
    },
    onEnter: () => useConvertViewStore.setState({ dragging: true }),
    onLeave: () => useConvertViewStore.setState({ dragging: false }),
  });

  return (
    <div class="convert-view">
      <div class="convert-left">
        <ImageHeader />
        <ImageViewer />
      </div>
      <div class="convert-right">
        <h2 class="view-heading">CONVERSION SETTINGS</h2>
        <OptionsPanel options={options} onChange={(partial) => useConversionStore.getState().setOptions(partial)} />
        <SaveToSection />
        <div class="convert-bottom">
          <SizeCard />
          <ResultCards />
          <ConvertButtonRow />
        </div>
      </div>
      {batchOffer && (
        <ModalFrame labelledBy="batch-offer-title" closeOnBackdrop onClose={closeBatchOffer} class="offer-dialog">
          <h2 id="batch-offer-title" class="dialog-title">
            Send to Batch?
          </h2>
          <p class="dialog-text">
            {batchOffer.isFolder
              ? 'You dropped a folder. Convert works on one image at a time — Batch can convert everything in the folder in one go.'
              : `You dropped ${batchOffer.paths.length} files. Convert works on one image at a time — Batch can convert them all in one go.`}
          </p>
          <div class="dialog-actions">
            <button type="button" class="btn btn-secondary" onClick={closeBatchOffer}>
              Cancel
            </button>
            {batchOffer.first && (
              <button type="button" class="btn btn-secondary" onClick={openFirstOffered}>
                Open the first one
              </button>
            )}
            <button type="button" class="btn btn-primary" onClick={sendOfferToBatch}>
              Send to Batch
            </button>
          </div>
        </ModalFrame>
      )}
    </div>
  );
}
