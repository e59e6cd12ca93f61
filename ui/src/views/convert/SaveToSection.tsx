// "SAVE TO": where the new file goes, the default folder, and how it is named.
import { Folder } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { NamingEditor } from '../../controls/NamingEditor';
import { checkNamingRule } from '../../rules/naming';
import { useConversionStore, useImageStore } from '../../store/conversion';
import { useOutputStore, type OutputDestination } from '../../store/output';
import { useSettingsStore } from '../../store/settings';
import { pickFolder } from '../common/pickers';
import { currentEstimate, useConvertViewStore } from './convertState';
import { effectiveDestination, EXAMPLE_PICTURE, savePlan, type SavePlan } from './savePlan';

const FOLDER_TITLE = 'Choose the folder converted images are saved in';

// The folder dialog for the default output folder; true when a folder was saved.
export async function chooseDefaultFolder(setError: (e: string | null) => void): Promise<boolean> {
  const picked = await pickFolder(FOLDER_TITLE);
  if (picked.error) setError(picked.error);
  if (!picked.path) return false;
  const saved = await useSettingsStore.getState().update({ defaultOutputDir: picked.path });
  if (!saved) setError("Couldn't remember that folder. Open Settings to see what went wrong.");
  return saved;
}

function Example({ plan, withPicture }: { plan: SavePlan; withPicture: boolean }) {
  if (plan.kind === 'dialog') {
    return (
      <p>
        {withPicture ? 'Suggested name: ' : 'For example: '}
        <strong>{plan.fileName}</strong>
        {withPicture && ' — you choose the folder when you save.'}
      </p>
    );
  }
  return (
    <p>
      {withPicture ? 'Will be saved as ' : 'For example: '}
      <strong>{plan.fileName}</strong>
      {withPicture && (
        <>
          {' in '}
          <span title={plan.folder}>{plan.folder}</span>
          {plan.sameAsSource
            ? '. That is the original\'s own name, so a number is added to the new file — your original is never replaced.'
            : ''}
        </>
      )}
    </p>
  );
}

export function SaveToSection() {
  const destination = useOutputStore((s) => s.destination);
  const naming = useOutputStore((s) => s.naming);
  const defaultDir = useSettingsStore((s) => s.settings?.defaultOutputDir ?? null);
  const isConverting = useConversionStore((s) => s.isConverting);
  const options = useConversionStore((s) => s.options);
  const image = useImageStore((s) => s.currentImage);
  useConvertViewStore((s) => s.estimate);
  const [folderError, setFolderError] = useState<string | null>(null);
  const effective = effectiveDestination(destination, defaultDir);
  const problem = checkNamingRule(naming);

  const picture = image ? { path: image.path, info: image } : EXAMPLE_PICTURE;
  const plan = savePlan({
    path: picture.path,
    info: picture.info,
    options,
    naming,
    destination: effective,
    defaultOutputDir: defaultDir,
    estimate: image ? currentEstimate() : null,
  });

  const choose = async (value: OutputDestination) => {
    setFolderError(null);
    if (value === 'folder' && !defaultDir) {
      if (!(await chooseDefaultFolder(setFolderError))) return;
    }
    useOutputStore.getState().setDestination(value);
  };
  const radio = (value: OutputDestination, label: string) => (
    <label class="radio-row">
      <input
        type="radio"
        name="convert-destination"
        value={value}
        checked={effective === value}
        disabled={isConverting}
        onChange={() => void choose(value)}
      />
      <span>{label}</span>
    </label>
  );

  return (
    <section class="save-to">
      <h3 class="options-heading">
        <Folder aria-hidden="true" /> SAVE TO
      </h3>
      <div class="options-box">
        <div role="radiogroup" aria-label="Where to save the new file" class="radio-group">
          {radio('ask', 'Ask me where to save each time')}
          <div class="radio-with-folder">
            {radio('folder', 'My default folder')}
            <span class="save-to-folder truncate" title={defaultDir ?? undefined}>
              {defaultDir || 'none chosen yet'}
            </span>
            <button
              type="button"
              class="link-button"
              disabled={isConverting}
              onClick={() => {
                setFolderError(null);
                void chooseDefaultFolder(setFolderError);
              }}
            >
              {defaultDir ? 'Change' : 'Choose'}
            </button>
          </div>
          {radio('source', 'Next to the original')}
        </div>
        {folderError && (
          <p class="field-problem" role="alert">
            {folderError}
          </p>
        )}
        <hr class="rule" />
        <NamingEditor
          rule={naming}
          onChange={(partial) => useOutputStore.getState().setNaming(partial)}
          disabled={isConverting}
          problem={problem}
          example={<Example plan={plan} withPicture={!!image} />}
        />
      </div>
    </section>
  );
}
