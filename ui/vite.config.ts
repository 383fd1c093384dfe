import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// One HTML page, one script and one stylesheet under /assets/: the shell
// embeds exactly these.
export default defineConfig({
  plugins: [svelte()],
  base: '/',
  build: {
    // The page tests and the benchmark build into folders of their own so
    // that they never race the native build's dist/.
    outDir: process.env.MORVANE_UI_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    // MORVANE_UI_NO_MINIFY=1 keeps the names readable in a profile.
    minify: process.env.MORVANE_UI_NO_MINIFY !== '1',
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 100_000_000,
    rollupOptions: {
      output: {
        codeSplitting: false,
        // The stylesheet is named like the script: assets/index-HASH.css.
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
  },
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
});
