/*
 * compiled by velmoric: models/marts/marketing/fct_lead_scoring.sql
 */
with leads as (
    select * from __ref('stg_crm__leads')
),
web as (
    select * from __ref('int_ga4__sessions')
),
firmographics as (
    select * from __source('clearbit', 'companies')
),

lead_activity as (
    select
        l.lead_id,
        count(w.session_key) as sessions_30d,
        countif(w.landing_page like '/pricing%') as pricing_visits,
        max(w.session_start) as last_visit_at
    from leads l
    left join web w
        on w.user_id = l.app_user_id
        and w.session_start >= timestamp_sub(current_timestamp(), interval 30 day)
    group by l.lead_id
)

select
    l.lead_id,
    l.email_domain,
    f.employee_range,
    f.industry,
    la.sessions_30d,
    la.pricing_visits,
    la.last_visit_at,
    least(100,
        10 * least(la.sessions_30d, 5)
        + 15 * least(la.pricing_visits, 2)
        + case f.employee_range when '1000+' then 25 when '250-999' then 15 when '50-249' then 10 else 0 end
        + if(f.industry in ('Software', 'Financial Services'), 10, 0)
    ) as lead_score
from leads l
left join lead_activity la using (lead_id)
left join firmographics f on f.domain = l.email_domain;
