select
    event_name,
    count(*) * 100 as estimated_events,
    approx_top_count(page_path, 5) as top_pages
from `acme-prod.analytics_123456.events_*` tablesample system (1 percent)
where _table_suffix >= format_date('%Y%m%d', date_sub(current_date(), interval 7 day))
group by event_name
order by estimated_events desc
