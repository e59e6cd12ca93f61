// The social platforms' picture sizes: 35 rows converted in this order.
import type { ConversionOptions } from '../../bridge/types';
import type { AssetSpec } from '../assets/catalogue';
import { sentOptions } from '../common/formats';

const row = (name: string, width: number, height: number, category: string, format: 'jpg' | 'png' = 'jpg'): AssetSpec => ({
  name,
  width,
  height,
  format,
  category,
});

export const SOCIAL_CATALOGUE: readonly AssetSpec[] = [
  row('instagram-square', 1080, 1080, 'Instagram'),
  row('instagram-portrait', 1080, 1350, 'Instagram'),
  row('instagram-landscape', 1080, 566, 'Instagram'),
  row('instagram-story', 1080, 1920, 'Instagram'),
  row('instagram-reel', 1080, 1920, 'Instagram'),
  row('instagram-profile', 320, 320, 'Instagram'),
  row('youtube-thumbnail', 1280, 720, 'YouTube'),
  row('youtube-thumbnail-hd', 1920, 1080, 'YouTube'),
  row('youtube-banner', 2560, 1440, 'YouTube'),
  row('youtube-profile', 800, 800, 'YouTube'),
  row('youtube-shorts', 1080, 1920, 'YouTube'),
  row('tiktok-video', 1080, 1920, 'TikTok'),
  row('tiktok-profile', 200, 200, 'TikTok'),
  row('facebook-post', 1200, 630, 'Facebook'),
  row('facebook-cover', 820, 312, 'Facebook'),
  row('facebook-profile', 170, 170, 'Facebook'),
  row('facebook-event', 1920, 1080, 'Facebook'),
  row('facebook-story', 1080, 1920, 'Facebook'),
  row('twitter-post', 1200, 675, 'Twitter/X'),
  row('twitter-header', 1500, 500, 'Twitter/X'),
  row('twitter-profile', 400, 400, 'Twitter/X'),
  row('linkedin-post', 1200, 627, 'LinkedIn'),
  row('linkedin-cover', 1584, 396, 'LinkedIn'),
  row('linkedin-profile', 400, 400, 'LinkedIn'),
  row('linkedin-company-cover', 1128, 191, 'LinkedIn'),
  row('pinterest-pin', 1000, 1500, 'Pinterest'),
  row('pinterest-square', 1000, 1000, 'Pinterest'),
  row('pinterest-long', 600, 1260, 'Pinterest'),
  row('pinterest-profile', 165, 165, 'Pinterest'),
  row('twitch-banner', 1200, 480, 'Twitch'),
  row('twitch-profile', 800, 800, 'Twitch'),
  row('twitch-offline', 1920, 1080, 'Twitch'),
  row('discord-avatar', 128, 128, 'Discord', 'png'),
  row('discord-banner', 960, 540, 'Discord'),
  row('discord-server-icon', 512, 512, 'Discord', 'png'),
];

export const PLATFORMS: readonly string[] = [
  'Instagram',
  'YouTube',
  'TikTok',
  'Facebook',
  'Twitter/X',
  'LinkedIn',
  'Pinterest',
  'Twitch',
  'Discord',
];

export function selectedRows(selected: ReadonlySet<string>): AssetSpec[] {
  return SOCIAL_CATALOGUE.filter((r) => selected.has(r.category));
}

// Quality 90 and no lossless mode, also for the two PNG rows; scaled and centre-cropped.
export function socialRowOptions(row: AssetSpec): ConversionOptions {
  return sentOptions({
    format: row.format,
    quality: 90,
    speed: 4,
    lossless: false,
    resize: { type: 'cover', width: row.width, height: row.height },
    lockAspectRatio: false,
    preventUpscale: false,
  });
}
